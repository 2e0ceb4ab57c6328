/*
 * Rewrites a one-line answer file so that each tag following a tag starts a new line. It reads the
 * file with LineReader and writes through an AtomicFile, which is committed only after every line
 * has been written. The source is deleted afterwards only when it differs from the target.
 */
#include "cycle/LineBreaks.h"

#include "cycle/TagReading.h"
#include "errors/Errors.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

#include <string_view>

namespace {

// The result is built in a new string and the search resumes after each match, so replaced text is
// never scanned again: "a><b" with "><" replaced by ">\r\n<" gives "a>\r\n<b".
void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out += to;
    }
    out.append(text, at, std::string::npos);
    text.swap(out);
}

}  // namespace

void breakLinesBetweenTags(const std::string& path, const std::string& target)
{
    LineReader input(path);
    platform::AtomicFile output(target);
    if (!output.open())
        throw EInOutError("Não foi possível criar o arquivo " + target, target);
    while (!input.eof()) {
        input.readLine();
        std::string line = input.current();
        // A closing tag stays on the line of what precedes it; every other tag that
        // directly follows a tag starts a line of its own.
        replaceAll(line, "></", "> </");
        replaceAll(line, "><", ">\r\n<");
        line += "\r\n";
        if (!output.write(line))
            throw EInOutError("Erro de gravação no arquivo " + target, target);
    }
    // The input is closed before commit renames over target, which may be the very file being
    // read.
    input.close();
    if (!output.commit())
        throw EInOutError("Erro de gravação no arquivo " + target, target);
    if (path != target)
        platform::deleteFile(path);
}
