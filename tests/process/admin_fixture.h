// A data folder for whole runs of the administration application: the drives
// under a temporary MORVANE_ROOT, the configuration file naming D:\ftp, an
// account file there, and helpers for the pages the runs answer.
#pragma once

#include "tests/support/error_page.h"
#include "tests/support/process_runner.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace admin_testing {

using testing_support::ProcessResult;

// "a\nb\n" with every line end made CR LF, so expected pages read as text.
inline std::string Crlf(const std::string& text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

// The executable's path as the error page names it.
inline std::string ExePath() {
    std::string path = std::string("C:") + MORVANE_EXE;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

inline std::string PageHeader(const std::string& title) {
    return Crlf("Content-type: text/html\n\n<HTML><HEAD><TITLE>" + title +
                "</TITLE></HEAD>\n"
                "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#0000FF\" ALINK=\"#0000FF\" VLINK=\"#25CF1D\">\n");
}

// The whole error page for a failure reported under `function`.
inline std::string ErrorPage(const std::string& function, const std::string& info) {
    return testing_support::ErrorPage(ExePath(), function, "<li>Function: " + function + "<li>" + info + "</ul>");
}

inline const std::string kStage = "main - call CGI_Main";

// A password program that answers "$HASHED$" and the clear password, and notes
// that it ran and the mode clear.txt had.
inline const std::string kStubProgram =
    "p=$(/usr/bin/head -n 1 clear.txt | /usr/bin/tr -d '\\r')\n"
    "/usr/bin/stat -c %a clear.txt > clear-mode\n"
    "printf '$HASHED$%s\\r\\n' \"$p\" > encrypt.partial\n"
    "/bin/mv encrypt.partial encrypt.txt\n";

// The text of an attribute value as the browser reads it.
inline std::string HtmlUnescaped(std::string value) {
    for (const auto& [entity, text] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                       {"&gt;", ">"},
                                       {"&quot;", "\""},
                                       {"&amp;", "&"}}) {
        for (size_t p = value.find(entity); p != std::string::npos; p = value.find(entity, p + text.size()))
            value.replace(p, entity.size(), text);
    }
    return value;
}

// Every byte but letters and digits as %XX, as a browser may encode a form.
inline std::string UrlEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte)) {
            result += c;
        } else {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 15];
        }
    }
    return result;
}

class DataFolder {
public:
    DataFolder() {
        testing_support::MakeFolders(Root() + "/c/morvanewww");
        testing_support::MakeFolders(Root() + "/d/ftp");
        testing_support::WriteTextFile(Root() + "/c/morvanewww/morvaneWWW.ini", "[Morvane]\r\nLocation=D:\\ftp\r\n");
    }

    // Rewrites the configuration with the extras on, and `more` lines after.
    void EnableExtras(const std::string& more = "") const {
        testing_support::WriteTextFile(ProgramFolder() + "/morvaneWWW.ini",
                                       "[Morvane]\r\nLocation=D:\\ftp\r\nExtras=YES\r\n" + more);
    }

    std::string Root() const { return folder_.path(); }
    std::string AccountFilePath() const { return Root() + "/d/ftp/morvane.ini"; }
    std::string ProgramFolder() const { return Root() + "/c/morvanewww"; }

    void WriteAccounts(const std::string& content) const { testing_support::WriteTextFile(AccountFilePath(), content); }
    std::string Accounts() const { return testing_support::ReadTextFile(AccountFilePath()); }

    // Puts an executable shell script in place of the password program.
    void InstallProgram(const std::string& script) const {
        const std::string path = ProgramFolder() + "/makepass.pif";
        testing_support::WriteTextFile(path, "#!/bin/sh\n" + script);
        ::chmod(path.c_str(), 0755);
    }

    bool ExchangeFilesLeft() const {
        return testing_support::FileExists(ProgramFolder() + "/clear.txt") ||
               testing_support::FileExists(ProgramFolder() + "/encrypt.txt");
    }

    ProcessResult Get(const std::string& query, std::vector<std::string> extra = {}) const {
        extra.push_back("REQUEST_METHOD=GET");
        extra.push_back("QUERY_STRING=" + query);
        return Run(std::move(extra), "");
    }

    // Posts `body` as a browser posts the program's own form: from a page of
    // the site (the Host and Origin below), with `extra` variables after.
    ProcessResult Post(const std::string& body, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> headers = SameOriginHeaders();
        headers.insert(headers.end(), extra.begin(), extra.end());
        return PostWithHeaders(body, std::move(headers));
    }

    // Posts `body` with these request variables and no others.
    ProcessResult PostWithHeaders(const std::string& body, std::vector<std::string> headers) const {
        headers.push_back("REQUEST_METHOD=POST");
        headers.push_back("CONTENT_TYPE=application/x-www-form-urlencoded");
        headers.push_back("CONTENT_LENGTH=" + std::to_string(body.size()));
        return Run(std::move(headers), body);
    }

    static std::vector<std::string> SameOriginHeaders() {
        return {"HTTP_HOST=127.0.0.1:8080", "HTTP_ORIGIN=http://127.0.0.1:8080"};
    }

    ProcessResult Run(std::vector<std::string> environment, const std::string& input,
                      const std::string& program = MORVANE_EXE, std::vector<std::string> arguments = {}) const {
        environment.push_back("MORVANE_ROOT=" + Root());
        return testing_support::RunProcess({program, std::move(arguments), std::move(environment), input});
    }

private:
    testing_support::TempFolder folder_;
};

} // namespace admin_testing
