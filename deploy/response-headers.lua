-- The headers every response of the server carries: the program's pages, the
-- server's login demand and the refusals lighttpd answers itself while it
-- reads a request (a malformed request, one too large, a path it forbids),
-- which never reach the point where mod_setenv would add them.
-- deploy/lighttpd.conf.in runs this as each response starts
-- (magnet.attract-response-start-to).
--
-- The program's pages are not to be framed (clickjacking would pass the
-- origin check of an update), cached or sniffed. They hold no script, no
-- style and no image, and their forms post to the program itself.
local headers = lighty.r.resp_header
headers["X-Frame-Options"] = "DENY"
headers["Content-Security-Policy"] = "default-src 'none'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'"
headers["Cache-Control"] = "no-store"
headers["X-Content-Type-Options"] = "nosniff"
headers["Referrer-Policy"] = "same-origin"
return 0
