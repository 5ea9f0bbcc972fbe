// What the extras' tests share: a form scraped from a page and posted back as
// a browser would post it, and the files the extras keep (the audit log, the
// backups of the account file).
#pragma once

#include "tests/process/admin_fixture.h"
#include "tests/support/file_names.h"

#include <cctype>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace extras_testing {

using admin_testing::DataFolder;

// The fields of the first form of a page that posts, in page order, as a
// browser submits them untouched: hidden and text inputs with their values
// (the hidden _charset_ filled with the encoding the browser posts in, UTF-8
// for these pages), password inputs empty, each choice with its chosen
// option (else its first).
class PostedForm {
public:
    explicit PostedForm(const std::string& page) {
        const size_t start = page.find("<FORM METHOD=\"POST\"");
        if (start == std::string::npos) throw std::invalid_argument("no form that posts in: " + page);
        const std::string form = page.substr(start, page.find("</FORM>", start) - start);
        static const std::regex field(
            R"re(<INPUT TYPE="(hidden|text|password)" NAME="([^"]*)"[^>]*?(?: VALUE="([^"]*)")?>|<SELECT NAME="([^"]*)"[^>]*>(.*?)</SELECT>)re");
        static const std::regex option(R"re(<OPTION VALUE="([^"]*)"( SELECTED)?>)re");
        for (std::sregex_iterator it(form.begin(), form.end(), field), end; it != end; ++it) {
            const std::smatch& m = *it;
            if (m[1].matched) {
                const std::string name = admin_testing::HtmlUnescaped(m[2]);
                if (name == "_charset_") fields_.emplace_back(name, "UTF-8");
                else fields_.emplace_back(name, m[1] == "password" ? "" : admin_testing::HtmlUnescaped(m[3]));
                continue;
            }
            const std::string options = m[5];
            std::string chosen;
            bool first = true;
            for (std::sregex_iterator o(options.begin(), options.end(), option), none; o != none; ++o) {
                if (first || (*o)[2].matched) chosen = admin_testing::HtmlUnescaped((*o)[1]);
                first = false;
            }
            fields_.emplace_back(admin_testing::HtmlUnescaped(m[4]), chosen);
        }
    }

    // The value of a field; throws when the form has none of that name.
    const std::string& operator[](const std::string& name) const {
        for (const auto& [n, v] : fields_)
            if (n == name) return v;
        throw std::invalid_argument("no field " + name);
    }
    PostedForm& Set(const std::string& name, const std::string& value) {
        for (auto& [n, v] : fields_)
            if (n == name) {
                v = value;
                return *this;
            }
        throw std::invalid_argument("no field " + name);
    }
    bool Has(const std::string& name) const {
        for (const auto& field : fields_)
            if (field.first == name) return true;
        return false;
    }

    // As a browser encodes a form: letters, digits and "*-._" as they are, a blank as "+", every other byte as %XX.
    std::string Body() const {
        const auto encode = [](const std::string& text) {
            std::string encoded;
            for (const char c : text) {
                if (std::isalnum(static_cast<unsigned char>(c)) || std::string_view("*-._").find(c) != std::string_view::npos)
                    encoded += c;
                else if (c == ' ')
                    encoded += '+';
                else
                    encoded += admin_testing::UrlEncode(std::string(1, c));
            }
            return encoded;
        };
        std::string body;
        for (const auto& [name, value] : fields_) {
            if (!body.empty()) body += '&';
            body += encode(name);
            body += '=';
            body += encode(value);
        }
        return body;
    }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// The start of an extras page titled `title`, through its heading; `status`
// ("409 Conflict") for a page that answers with one.
inline std::string ExtrasPageHeader(const std::string& title, const std::string& status = "") {
    return admin_testing::Crlf("Content-Type: text/html; charset=UTF-8\n" + (status.empty() ? "" : "Status: " + status + "\n") +
                               "\n<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\"><title>" + title +
                               "</title></head>\n"
                               "<body BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#0000FF\" ALINK=\"#0000FF\" "
                               "VLINK=\"#25CF1D\">\n<main>\n<center><h1>" + title + "</h1></center><HR>\n");
}

// The end of an extras page whose link back leads to the menu's first page.
inline const std::string kExtrasPageEnd = admin_testing::Crlf(
    "</main>\n<nav><HR><a href=\"/cgi-bin/secure/MorvaneWWW.exe\">Back to the menu</a></nav>\n</body></html>\n");

// The form of the page a GET of `query` answers.
inline PostedForm FormAt(const DataFolder& data, const std::string& query) { return PostedForm(data.Get(query).out); }

inline std::string AuditLogPath(const DataFolder& data) { return data.ProgramFolder() + "/audit.log"; }

// The lines of the audit log without their CR LF; none when there is no log.
inline std::vector<std::string> AuditLines(const DataFolder& data) {
    std::vector<std::string> lines;
    if (!testing_support::FileExists(AuditLogPath(data))) return lines;
    const std::string log = testing_support::ReadTextFile(AuditLogPath(data));
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find("\r\n", at);
        if (end == std::string::npos) throw std::runtime_error("audit log line without CR LF: " + log.substr(at));
        lines.push_back(log.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The fields of an audit line after its time.
inline std::string AuditFieldsAfterTime(const std::string& line) { return line.substr(line.find('\t') + 1); }

// The backups beside the account file, sorted.
inline std::vector<std::string> Backups(const DataFolder& data) {
    std::vector<std::string> backups;
    for (const std::string& name : testing_support::FileNames(data.Root() + "/d/ftp"))
        if (name.ends_with(".bak")) backups.push_back(name);
    return backups;
}

// True when `page` holds `text`.
inline bool Holds(const std::string& page, const std::string& text) { return page.find(text) != std::string::npos; }

} // namespace extras_testing
