// The account application's entry: the process entry of MorvaneWWW.exe
// (programs/morvanewww/main.cpp) hands it to cgi::Run, which calls it once
// the request has been captured and decoded. The library never names it.
#pragma once

void CGI_Main();
