# Helpers for the stress test: the account keys, form bodies, and readers of
# the account file written with awk, independent of the program's own parser.

# The keys an update writes besides Password, in the order the program writes them.
ACCOUNT_KEYS=(Enable Group HomeDir LoginMesFile HideHidden RelPaths AlwaysAllowLogin OneLoginPerIP
              RatiosEnable Ratios RatioUp RatioDown RatiosCredit QuotaEnable QuotaMaxCurrent
              Access1 Access2 Access3 Access4 Access5 Access6 Access7 Access8 Access9 Access10)

# form_body NAME TAG PASSWORD: every key gets the value TAG.KEY (letters, digits and dots only).
form_body() {
  local body="UserName=$1&Password=$3" key
  for key in "${ACCOUNT_KEYS[@]}"; do body+="&$key=$2.$key"; done
  printf '%s' "$body"
}

# expected_keys TAG: the key lines of an account written from form_body NAME TAG, sorted.
expected_keys() {
  local key
  for key in "${ACCOUNT_KEYS[@]}"; do printf '%s=%s.%s\n' "$key" "$1" "$key"; done | LC_ALL=C sort
}

# account_section NAME TAG PASSWORD_HASH: an account as the program writes it (CR LF).
account_section() {
  local key
  printf '[USER=%s]\r\nEnable=%s.Enable\r\nPassword=%s\r\n' "$1" "$2" "$3"
  for key in "${ACCOUNT_KEYS[@]:1}"; do printf '%s=%s.%s\r\n' "$key" "$2" "$key"; done
}

lower() { printf '%s' "$1" | tr '[:upper:]' '[:lower:]'; }

# section_keys FILE NAME: the account's key lines but Password, sorted; nothing when it is missing.
section_keys() {
  awk -v want="[user=$(lower "$2")]" '
    { sub(/\r$/, "") }
    /^\[/ { inside = (tolower($0) == want); next }
    inside && $0 != "" && !/^Password=/ { print }' "$1" | LC_ALL=C sort
}

# password_of FILE NAME: the account's Password value.
password_of() {
  awk -v want="[user=$(lower "$2")]" '
    { sub(/\r$/, "") }
    /^\[/ { inside = (tolower($0) == want); next }
    inside && /^Password=/ { print substr($0, 10) }' "$1"
}

# without_section FILE NAME: the file's lines with the account's section left out.
without_section() {
  awk -v want="[user=$(lower "$2")]" '
    { line = $0; sub(/\r$/, "", line) }
    /^\[/ { skip = (tolower(line) == want) }
    !skip { print }' "$1"
}

# section_count FILE: prints the number of sections when every line is a
# header, a comment, a blank line or a key line and no section comes twice;
# otherwise prints what is wrong and fails.
section_count() {
  awk '
    { if (!sub(/\r$/, "")) bad = bad "line " NR " does not end in CR LF\n" }
    /^\[/ {
      if ($0 !~ /^\[[^]]*\]$/) bad = bad "line " NR " is a malformed header: " $0 "\n"
      name = tolower($0)
      if (name in seen) bad = bad "line " NR " repeats " $0 "\n"
      seen[name] = 1; count++; next
    }
    /^;/ || $0 == "" { next }
    !/=/ { bad = bad "line " NR " is neither header nor key: " $0 "\n" }
    END { if (bad != "") { printf "%s", bad; exit 1 } print count + 0 }' "$1"
}

# menu_names MENU_FILE: checks a menu response line by line and prints the
# listed names; fails (printing why) when a line is not what a menu holds.
# Both menus are known: the plain one (its head, then a link a line), and the
# one of the extras (a whole page: the doctype first, the end of the page
# last, the number of accounts, then a table row an account with a link to
# its form).
menu_names() {
  awk '
    BEGIN {
      plain[1] = "<HTML><HEAD><TITLE>Morvane WWW</TITLE></HEAD>"
      plain[2] = "<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#0000FF\" ALINK=\"#0000FF\" VLINK=\"#25CF1D\">"
      plain[3] = "<center><h1>Morvane WWW</h1></center><HR>"
      plain[4] = "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?view=add\">Add Morvane FTP Account</a><BR>"
      plain[5] = "<BR><BR>"
      plain[6] = "Edit a user:<BR>"
      prefix = "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit="
      row = "<TR><TD><INPUT TYPE=\"checkbox\" "
    }
    { if (!sub(/\r$/, "")) { print "line " NR " does not end in CR LF"; bad = 1 } line[NR] = $0 }
    # A listed name, from the link "<prefix>NAME\">NAME</a>" at the start of `text`.
    function listed_name(i, text,    rest, part, name) {
      if (index(text, prefix) != 1) { print "line " i " is no account link: " line[i]; bad = 1; return }
      rest = substr(text, length(prefix) + 1)
      split(rest, part, "\">")
      name = part[1]
      if (index(rest, name "\">" name "</a>") != 1) { print "line " i " is a broken link: " line[i]; bad = 1; return }
      if (name in seen) { print "line " i " lists " name " twice"; bad = 1 }
      seen[name] = 1
      names = names name "\n"
      listed++
    }
    END {
      if (line[1] == "<!DOCTYPE html>") {
        if (line[NR] != "</body></html>") { print "the menu is cut short after " NR " lines"; exit 1 }
        for (i = 2; i < NR; i++) {
          if (line[i] ~ /^<P>[0-9]+ accounts?\.<\/P>$/) { counted = line[i]; gsub(/[^0-9]/, "", counted); continue }
          if (index(line[i], row) != 1) continue
          cell = index(line[i], "</TD><TD>")
          if (cell == 0) { print "line " i " is a broken row: " line[i]; bad = 1; continue }
          listed_name(i, substr(line[i], cell + 9))
        }
        if (counted == "") { print "the menu counts no accounts"; bad = 1 }
        else if (counted != listed) { print "the menu counts " counted " accounts and lists " listed; bad = 1 }
      } else {
        if (NR < 6) { print "the menu is cut short after " NR " lines"; exit 1 }
        for (i = 1; i <= 6; i++)
          if (line[i] != plain[i]) { print "line " i " is not the menu head: " line[i]; bad = 1 }
        for (i = 7; i <= NR; i++) {
          listed_name(i, line[i])
          if (line[i] !~ /<\/a><BR>$/) { print "line " i " is a broken link: " line[i]; bad = 1 }
        }
      }
      if (bad) exit 1
      printf "%s", names
    }' "$1"
}

# checkpass HASH PASSWORD: true when libcrypt verifies the password against the hash.
checkpass() { printf '%s\n' "$2" | "$build/tests/checkpass" "$1" >/dev/null 2>&1; }

now_ms() { local t=${EPOCHREALTIME//[!0-9]/}; printf '%s' $((10#$t / 1000)); }
