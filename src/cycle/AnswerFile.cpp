#include "cycle/AnswerFile.h"

#include "platform/FileSystem.h"
#include "platform/FileSystemCalls.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>

std::int64_t numberFromAnswer(const std::string& text, const char* what, const std::string& file)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    std::int64_t value = 0;
    if (first != std::string::npos) {
        const char* begin = text.data() + first;
        const char* end = text.data() + last + 1;
        // One sign at most: "+-5" is no number, though from_chars would take the "-5".
        if (*begin == '+' && end - begin > 1 && begin[1] != '-')
            ++begin;
        const auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc() && ptr == end && begin != end)
            return value;
    }
    throw EArquivoRetorno(std::string("Valor inválido para ") + what + " (\"" + text + "\") no arquivo " +
                          file);
}

std::optional<std::int64_t> wholeNumber(const std::string& text)
{
    try {
        return numberFromAnswer(text, "", std::string());
    } catch (const EArquivoRetorno&) {
        return std::nullopt;
    }
}

const std::string& requireValue(const std::string& value, const char* what, const std::string& file)
{
    if (value.empty())
        throw EArquivoRetorno(std::string("Valor ausente para ") + what + " no arquivo " + file);
    return value;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The name of the root element in the head of a file, or empty when the head holds none.
std::string rootElementName(const QByteArray& head)
{
    qsizetype at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size()) {
        if (isBlank(head[at])) {
            ++at;
        } else if (head.mid(at, 2) == "<?") {
            const auto end = head.indexOf("?>", at);
            if (end < 0)
                return {};
            at = end + 2;
        } else if (head.mid(at, 4) == "<!--") {
            const auto end = head.indexOf("-->", at);
            if (end < 0)
                return {};
            at = end + 3;
        } else if (head[at] == '<') {
            qsizetype end = at + 1;
            while (end < head.size() && !isBlank(head[end]) && head[end] != '>' && head[end] != '/')
                ++end;
            if (end >= head.size())
                return {};
            return head.mid(at + 1, end - at - 1).toStdString();
        } else {
            return {};
        }
    }
    return {};
}

}  // namespace

namespace {

// The file's bytes from offset on, count of them at most; empty when it cannot be read. The
// path goes to the system as the bytes it is (a name need not be valid UTF-8).
QByteArray readPart(std::ifstream& in, std::streamoff offset, std::streamsize count)
{
    QByteArray bytes(static_cast<qsizetype>(count), '\0');
    in.clear();
    in.seekg(offset);
    in.read(bytes.data(), count);
    bytes.resize(static_cast<qsizetype>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

}  // namespace

bool answerIsComplete(const std::string& path)
{
    platform::FileSystemCalls::count(platform::FileSystemCalls::Open);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    const QByteArray head = readPart(in, 0, 4096);
    const std::string root = rootElementName(head);
    if (root.empty())
        return false;
    // The closing tag sits at the very end; only blanks may follow it.
    const std::streamoff tailSize =
        std::min<std::streamoff>(size, static_cast<std::streamoff>(root.size()) + 256);
    QByteArray tail = readPart(in, size - tailSize, tailSize);
    while (!tail.isEmpty() && isBlank(tail.back()))
        tail.chop(1);
    if (tail.endsWith(QByteArray("</") + root.c_str() + ">"))
        return true;
    // A root that is an empty-element tag, with nothing but blanks after it.
    const auto start = head.indexOf(QByteArray("<") + root.c_str());
    const auto end = head.indexOf('>', start);
    return end > 0 && head[end - 1] == '/' && head.size() == size && head.mid(end + 1).trimmed().isEmpty();
}

namespace {

// Two minutes without a change: UniNFe is not writing that file any more.
constexpr auto kAbandonedAfter = std::chrono::minutes(2);

// What a file looks like while UniNFe writes an answer into it: nothing yet, or XML begun.
bool begunAsXml(const std::string& path)
{
    platform::FileSystemCalls::count(platform::FileSystemCalls::Open);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    QByteArray head = readPart(in, 0, 512);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed();
    return head.isEmpty() || head.startsWith('<');
}

bool changedLately(const std::string& path)
{
    const auto written = platform::lastWriteTime(path);
    return written && std::chrono::system_clock::now() - *written < kAbandonedAfter;
}

}  // namespace

void requireCompleteAnswer(const std::string& path)
{
    if (!answerIsComplete(path) && begunAsXml(path) && changedLately(path))
        throw EArquivoIncompleto("Arquivo ainda incompleto: " + path);
}
