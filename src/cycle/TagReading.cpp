/*
 * Reads answer files line by line or whole, and offers helpers for tag values, date forms and
 * telling NF-e answers from others. LineReader keeps a buffer over a C file that fill refills once
 * it is used up. readLine replaces the current line, and has, value and the advance methods all
 * look at that line, so a line must be read before it is asked about. A second group works on a
 * whole file in memory: nextElement finds elements by name even when they carry attributes, and
 * the authorisation-time functions look for dhRecbto after a chNFe and before the protocol part of
 * infProt.
 */
#include "cycle/TagReading.h"

#include "cycle/AnswerFile.h"
#include "errors/Errors.h"
#include "platform/Blank.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemCalls.h"
#include "platform/Paths.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

// Only ASCII letters change; every other byte, accented letters in any encoding included, passes
// through unchanged.
std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Only the bare "<tag>" is built, so an opening tag carrying attributes does not match it, unlike
// in nextElement.
std::string openingTag(std::string_view tag)
{
    std::string t;
    t.reserve(tag.size() + 2);
    t += '<';
    t += tag;
    t += '>';
    return t;
}

// "DD.MM.YYYY hh:mm:ss" naming a date and a time that exist (the date and the time apart:
// a time skipped by a daylight-saving change is still a time SEFAZ may send).
bool isDatabaseDateTime(std::string_view text)
{
    // The separator positions 2, 5, 13 and 16 are not checked here; the Qt formats below require
    // '.' and ':' there. A day 31 in a 30-day month passes the digit check but fails QDate.
    if (text.size() != 19 || text[10] != ' ')
        return false;
    for (const std::size_t at : {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18})
        if (text[at] < '0' || text[at] > '9')
            return false;
    const QString both = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return QDate::fromString(both.left(10), QStringLiteral("dd.MM.yyyy")).isValid() &&
           QTime::fromString(both.mid(11), QStringLiteral("hh:mm:ss")).isValid();
}

}  // namespace

// ---- LineReader --------------------------------------------------------------------------

LineReader::~LineReader()
{
    close();
}

void LineReader::open(const std::string& path)
{
    // Any file already open is closed first, so one reader can be opened again on another path.
    close();
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr)
        throw EInOutError("Não foi possível abrir o arquivo " + path, path);
    path_ = path;
    buffer_.resize(kBufferSize);
    // With both positions at zero, the first fill reads from the file at once.
    pos_ = end_ = 0;
    line_.clear();
    // UniNFe's older versions start some answers with a UTF-8 byte order mark.
    if (fill() && end_ - pos_ >= 3 && std::memcmp(buffer_.data() + pos_, "\xEF\xBB\xBF", 3) == 0)
        pos_ += 3;
}

void LineReader::close() noexcept
{
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
    // With the positions reset and no file, fill returns false after close, even when bytes are
    // still left in the buffer.
    pos_ = end_ = 0;
}

bool LineReader::fill()
{
    // Nothing is read while unread bytes remain in the buffer.
    if (pos_ < end_)
        return true;
    if (file_ == nullptr)
        return false;
    pos_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    // A read of zero bytes means either end of file or an error; only ferror tells them apart, and
    // end of file makes fill return false.
    if (end_ == 0 && std::ferror(file_))
        throw EInOutError("Erro de leitura no arquivo " + path_, path_);
    return end_ > 0;
}

// eof may read ahead to refill the buffer, so it is not const; it is true only when neither the
// buffer nor the file has a byte left.
bool LineReader::eof()
{
    return !fill();
}

bool LineReader::readLine()
{
    line_.clear();
    // At the end of input the current line is left empty and false is returned.
    if (!fill())
        return false;
    for (;;) {
        const char* begin = buffer_.data() + pos_;
        const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', end_ - pos_));
        if (lf != nullptr) {
            line_.append(begin, lf);
            pos_ += static_cast<std::size_t>(lf - begin) + 1;
            // Only one '\r' is dropped, so "a\r\r\n" gives "a\r".
            if (!line_.empty() && line_.back() == '\r')
                line_.pop_back();
            return true;
        }
        // A line longer than the buffer is assembled over several reads. A "\r\n" split between
        // two reads still ends well: the '\r' is appended here and removed once the '\n' is found.
        line_.append(begin, end_ - pos_);
        pos_ = end_;
        if (!fill())
            return true;  // the last line, without a final line feed
    }
}

bool LineReader::has(std::string_view text) const
{
    return contains(line_, text);
}

bool LineReader::hasTag(std::string_view tag) const
{
    return has(openingTag(tag));
}

std::string LineReader::value(std::string_view tag) const
{
    return Fc_ValorTag(line_, tag);
}

std::string LineReader::after(std::string_view text, std::size_t count) const
{
    // substr stops at the end of the line, so the line "x=12345" with after("x=", 3) gives "123",
    // and with count 10 gives "12345".
    const std::size_t at = line_.find(text);
    if (at == std::string::npos)
        return {};
    return line_.substr(at + text.size(), count);
}

bool LineReader::advanceTo(std::string_view text)
{
    // The current line is tested before anything is read, so a match on it is found without
    // moving. With no match the reader stops at the end with the last line current.
    while (!has(text) && !eof())
        readLine();
    return has(text);
}

bool LineReader::readUntil(std::string_view text, bool readFirst)
{
    // With readFirst the current line is passed over, so a match on it is not counted.
    if (readFirst)
        readLine();
    return advanceTo(text);
}

std::string LineReader::advanceBounded(std::string_view tag)
{
    // Does not move when the current line already holds the tag. An empty result means the tag was
    // not found, its value is empty, or its closing tag is not on the same line.
    return advanceTo(openingTag(tag)) ? value(tag) : std::string();
}

std::string LineReader::advanceUnbounded(std::string_view tag, bool readFirst)
{
    return readUntil(openingTag(tag), readFirst) ? value(tag) : std::string();
}

// ---- free helpers ----------------------------------------------------------------------

std::string Fc_ValorTag(std::string_view line, std::string_view tag)
{
    const std::string opening = openingTag(tag);
    // Only the first opening and the first closing anywhere in the line are used: "</a><a>1</a>"
    // gives an empty value, because the closing tag found lies before the start of the value.
    const std::size_t open = line.find(opening);
    if (open == std::string_view::npos)
        return {};
    std::string closing = "</";
    closing += tag;
    closing += '>';
    const std::size_t start = open + opening.size();
    const std::size_t close = line.find(closing);
    if (close == std::string_view::npos || close < start)
        return {};
    return std::string(line.substr(start, close - start));
}

std::string Fc_DataHoraBanco(std::string_view value)
{
    // Characters counted from 1, as the positions are written: 9-10 . 6-7 . 1-4 12-19.
    const auto part = [&](std::size_t from, std::size_t count) {
        // The start is checked and substr shortens the count, so "YYYY-MM-DDThh:mm:ss-03:00" gives
        // "DD.MM.YYYY hh:mm:ss" with the offset dropped. A short input loses parts but keeps the
        // dots and the space.
        return from - 1 < value.size() ? value.substr(from - 1, count) : std::string_view();
    };
    std::string out;
    out.reserve(19);
    out += part(9, 2);
    out += '.';
    out += part(6, 2);
    out += '.';
    out += part(1, 4);
    out += ' ';
    out += part(12, 8);
    return out;
}

std::string Fc_ZerosEsquerda(std::string_view value, int width)
{
    // The value is trimmed first and a longer value keeps its rightmost characters: ("12345", 3)
    // gives "345", and ("7", 3) gives "007".
    value = platform::trimmed(value);
    if (width < 0)
        width = 0;
    const auto w = static_cast<std::size_t>(width);
    if (value.size() > w)
        return std::string(value.substr(value.size() - w));
    return Fc_RepeteTexto("0", width - static_cast<int>(value.size())) + std::string(value);
}

std::string Fc_RepeteTexto(std::string_view text, int count)
{
    std::string out;
    // A count of zero or less gives an empty string.
    if (count <= 0)
        return out;
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

std::string Fc_SeTexto(bool condition, std::string_view a, std::string_view b)
{
    return std::string(condition ? a : b);
}

bool nameTellsNFe(std::string_view name)
{
    const std::string upper = upperAscii(name);
    // Case is ignored. A name holding "MDFE" is never NF-e; otherwise a name counts as NF-e unless
    // it holds "-PRO-REC" without "NFE". So "123-pro-rec.xml" gives false, "nfe-pro-rec.xml" gives
    // true and "abc.xml" gives true.
    return !(contains(upper, "MDFE") || (!contains(upper, "NFE") && contains(upper, "-PRO-REC")));
}

AnswerOwner ownerByFirstLine(std::string_view firstLine)
{
    // ".../mdfe" does not hold ".../nfe": the two tests are independent.
    if (contains(firstLine, kMDFeNamespace))
        return AnswerOwner::MDFe;
    return contains(firstLine, kNFeNamespace) ? AnswerOwner::NFe : AnswerOwner::Neither;
}

bool Fc_ArquivoDeNFe(const std::string& path)
{
    const std::string name = platform::fileNameOf(path);
    // The name decides first; a file is opened only when its name is rejected.
    if (nameTellsNFe(name))
        return true;

    if (!platform::fileExists(path))
        return false;
    std::string firstLine;
    // Any failure to read the first line counts as not NF-e and is not passed on.
    try {
        LineReader reader(path);
        reader.readLine();
        firstLine = reader.current();
    } catch (const std::exception&) {
        return false;
    }

    switch (ownerByFirstLine(firstLine)) {
    case AnswerOwner::MDFe:
        // This test is case-sensitive, unlike nameTellsNFe. An MDF-e answer without "MDFe" in its
        // name is renamed in its own folder with "MDFe" put in front.
        if (!contains(name, "MDFe"))
            platform::moveFile(path, platform::folderWithSeparatorOf(path) + "MDFe" + name, false);
        return false;
    case AnswerOwner::NFe: return true;
    case AnswerOwner::Neither: break;
    }
    return false;
}

std::string dateTimeFromAnswer(const std::string& value, const char* what, const std::string& file)
{
    // An empty value is no error: it gives an empty result.
    if (value.empty())
        return {};
    std::string converted = Fc_DataHoraBanco(value);
    // The check runs on the converted form, so a value too short to rearrange throws
    // EArquivoRetorno naming the field, the value and the file.
    if (!isDatabaseDateTime(converted))
        throw EArquivoRetorno(std::string("Data inválida para ") + what + " (\"" + value + "\") no arquivo " +
                              file);
    return converted;
}

// ---- elements within their own bounds -----------------------------------------------------

std::string readWholeAnswer(const std::string& path)
{
    platform::FileSystemCalls::count(platform::FileSystemCalls::Open);
    // The path as the bytes it is: a name need not be valid UTF-8.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EInOutError("Não foi possível abrir o arquivo " + path, path);
    // Binary mode keeps every byte, line ends included, with no translation.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw EInOutError("Erro de leitura no arquivo " + path, path);
    return bytes;
}

namespace {

struct ElementAt {
    // The default start, npos, marks "not found"; a default ElementAt is what nextElement returns
    // when nothing is found.
    std::size_t start = std::string_view::npos;  // the "<" of its opening tag
    std::size_t contentBegin = 0, contentEnd = 0;
};

// The first element named name at or after from.
ElementAt nextElement(std::string_view text, std::string_view name, std::size_t from)
{
    const std::string opening = "<" + std::string(name);
    const std::string closing = "</" + std::string(name) + ">";
    for (std::size_t at = text.find(opening, from); at != std::string_view::npos;
         at = text.find(opening, at + 1)) {
        const std::size_t after = at + opening.size();
        // A name right at the end of the text leaves no following character to check, so the
        // search stops.
        if (after >= text.size())
            break;
        const char c = text[after];
        // "<retEvento>" or "<retEvento versao=...>", never "<retEventoX>".
        if (c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            continue;
        const std::size_t tagEnd = text.find('>', after);
        if (tagEnd == std::string_view::npos)
            break;
        ElementAt e;
        e.start = at;
        e.contentBegin = tagEnd + 1;
        // tagEnd lies past the name, so tagEnd - 1 is inside the tag; "<a/>" gives empty content.
        if (text[tagEnd - 1] == '/') {  // <name/>: empty
            e.contentEnd = e.contentBegin;
            return e;
        }
        // The first closing tag after the content's start ends the element; a nested element of
        // the same name is not counted.
        const std::size_t close = text.find(closing, e.contentBegin);
        // An element without a closing tag ends the search, and elements after it are not looked
        // for.
        if (close == std::string_view::npos)
            break;
        e.contentEnd = close;
        return e;
    }
    return {};
}

}  // namespace

std::vector<std::string_view> elementsNamed(std::string_view text, std::string_view name)
{
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (ElementAt e; (e = nextElement(text, name, from)).start != std::string_view::npos;) {
        out.push_back(text.substr(e.contentBegin, e.contentEnd - e.contentBegin));
        // Resuming at the content's end moves past the current match; for an empty element that is
        // just past its '>', so it is not found twice.
        from = e.contentEnd;
    }
    return out;
}

std::optional<std::string_view> firstElementNamed(std::string_view text, std::string_view name)
{
    const ElementAt e = nextElement(text, name, 0);
    if (e.start == std::string_view::npos)
        return std::nullopt;
    return text.substr(e.contentBegin, e.contentEnd - e.contentBegin);
}

std::string_view textBeforeElement(std::string_view text, std::string_view name)
{
    const ElementAt e = nextElement(text, name, 0);
    // Gives the text up to the '<' of the first element, or the whole text when there is none.
    return e.start == std::string_view::npos ? text : text.substr(0, e.start);
}

// ---- the authorisation time ------------------------------------------------------------

namespace {

struct InfProtSearch {
    std::string value;
    bool ended = false;  // found, or the infProt's protocol part has begun or ended
};

// The first dhRecbto of text before the end of the infProt's time part: "</infProt>", or
// "<nProt>", which the schema places after dhRecbto.
InfProtSearch dhRecbtoBeforeProtocol(std::string_view text)
{
    // When neither marker is present both finds give npos, so part is the whole text and the
    // search is not ended.
    std::size_t end = std::min(text.find("</infProt>"), text.find("<nProt>"));
    const std::string_view part = text.substr(0, end);
    const std::size_t at = part.find("<dhRecbto>");
    if (at != std::string_view::npos)
        return {Fc_ValorTag(part.substr(at), "dhRecbto"), true};
    // With a boundary found but no dhRecbto before it, ended is true and the caller stops reading.
    return {std::string(), end != std::string_view::npos};
}

}  // namespace

std::string authorisationTime(std::string_view text)
{
    // The search starts at "<chNFe>", so a dhRecbto earlier in the text is ignored.
    const std::size_t key = text.find("<chNFe>");
    if (key == std::string_view::npos)
        return {};
    return dhRecbtoBeforeProtocol(text.substr(key)).value;
}

std::string readAuthorisationTime(LineReader& reader)
{
    const std::size_t key = reader.current().find("<chNFe>");
    if (key == std::string::npos)
        return {};
    InfProtSearch found = dhRecbtoBeforeProtocol(std::string_view(reader.current()).substr(key));
    // Later lines are searched from their start with no chNFe needed. The loop stops when dhRecbto
    // is found, when a boundary is met or at the end of the file; in the last two cases the result
    // is empty.
    while (!found.ended && !reader.eof()) {
        reader.readLine();
        found = dhRecbtoBeforeProtocol(reader.current());
    }
    return found.value;
}
