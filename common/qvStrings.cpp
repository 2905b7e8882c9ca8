/*
 * Byte-level text helpers: case folding in code page 1251 built on LowerChar and UpperChar, which
 * LowerCase, UpperCase and every case-blind comparison go through, plus trimming, path splitting
 * at the last separator, and line lists. Every function works on copies or views and keeps no
 * state, so the calls need no order.
 */
#include "qvStrings.h"

#include <algorithm>
#include <cctype>

// Maps 'A'-'Z' and 0xC0-0xDF up by 32 (0x51 'Q' gives 0x71 'q', 0xC0 gives 0xE0); the unsigned
// copy keeps bytes above 0x7F from comparing as negative numbers.
char LowerChar(char c)
{
    auto u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
    if (u >= 0xC0 && u <= 0xDF) return static_cast<char>(u + 32);
    if (u == 0xA8) return static_cast<char>(0xB8);
    return c;
}

// Every byte from 0xE0 to 0xFF moves down by 32, the mirror of LowerChar's 0xC0-0xDF range;
// digits, punctuation and other bytes stay as they are.
char UpperChar(char c)
{
    auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
    if (u >= 0xE0) return static_cast<char>(u - 32);
    if (u == 0xB8) return static_cast<char>(0xA8);
    return c;
}

std::string LowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = LowerChar(c);
    return out;
}

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = UpperChar(c);
    return out;
}

bool SameText(std::string_view a, std::string_view b)
{
    // Unequal lengths fail at once; byte folding never changes a length, so no equal pair is
    // missed.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i])) return false;
    return true;
}

bool StartsText(std::string_view prefix, std::string_view text)
{
    // The prefix comes first here, the reverse of StartsWith; a text shorter than the prefix fails
    // before it is sliced.
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool ContainsText(std::string_view text, std::string_view part)
{
    // Both sides are folded whole before the search, so an empty part is always found.
    return LowerCase(text).find(LowerCase(part)) != std::string::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr clips to the text, so a text shorter than the prefix gives a shorter slice that
    // cannot compare equal.
    return text.substr(0, prefix.size()) == prefix;
}

// Every byte up to the blank counts, control characters included; bytes above 0x7F never do
// because of the unsigned cast.
static bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimLeft(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsTrimmed(text[i])) ++i;
    return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text)
{
    size_t n = text.size();
    while (n > 0 && IsTrimmed(text[n - 1])) --n;
    return std::string(text.substr(0, n));
}

std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

static size_t LastDelimiter(std::string_view path, std::string_view delims)
{
    size_t pos = path.find_last_of(delims);
    return pos;
}

std::string ExtractFileName(std::string_view path)
{
    // The drive colon counts as a separator: "C:x.txt" gives "x.txt", and a path ending in a
    // separator gives an empty name.
    size_t pos = LastDelimiter(path, "\\/:");
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string ExtractFilePath(std::string_view path)
{
    size_t pos = LastDelimiter(path, "\\/:");
    // The separator stays: "C:\a\b.txt" gives "C:\a\"; a path without one gives an empty text.
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string ExtractFileExt(std::string_view path)
{
    // The separators are searched with the dot so that a dot in a folder name is ignored:
    // "C:\a.d\file" stops at the "\" and has no extension, while "x.tar.gz" gives ".gz".
    size_t pos = LastDelimiter(path, ".\\/:");
    if (pos == std::string_view::npos || path[pos] != '.') return {};
    return std::string(path.substr(pos));
}

std::string ExtractFileDrive(std::string_view path)
{
    if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
    // A UNC path keeps server and share: "\\srv\share\x" gives "\\srv\share"; without a separator
    // after the server or share, the whole path is returned.
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        size_t server = path.find('\\', 2);
        if (server == std::string_view::npos) return std::string(path);
        size_t share = path.find('\\', server + 1);
        return std::string(share == std::string_view::npos ? path : path.substr(0, share));
    }
    return {};
}

std::string IncludeTrailingBackslash(std::string_view path)
{
    std::string out(path);
    // An empty path becomes a lone "\".
    if (out.empty() || out.back() != '\\') out += '\\';
    return out;
}

std::string ExcludeTrailingBackslash(std::string_view path)
{
    std::string out(path);
    // Only one trailing backslash is removed.
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

TStringList SplitLines(std::string_view text)
{
    TStringList lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // A CR directly followed by LF is one break, so "a\r\n\r\nb" gives "a", "", "b".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // Only a last line without a break is added here, so "a\n" gives one line and an empty text
    // gives an empty list.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string JoinLines(const TStringList& lines)
{
    std::string out;
    for (const auto& line : lines) {
        out += line;
        // The break follows every line, the last one too, so SplitLines of the result gives the
        // same lines back.
        out += "\r\n";
    }
    return out;
}

std::string JoinList(const TStringList& list, std::string_view separator)
{
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += separator;
        out += list[i];
    }
    return out;
}

int IndexOfText(const TStringList& list, std::string_view text)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (SameText(list[i], text)) return static_cast<int>(i);
    return -1;
}

int IndexOf(const TStringList& list, std::string_view text)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == text) return static_cast<int>(i);
    return -1;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsMd5Hex(std::string_view text)
{
    // isxdigit accepts both letter cases, so upper- and lower-case digests both pass.
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool IsOneLineEntry(std::string_view text)
{
    // The view is built with its length so that NUL is one of the searched characters; a plain
    // literal would end before it.
    return !text.empty() && text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}
