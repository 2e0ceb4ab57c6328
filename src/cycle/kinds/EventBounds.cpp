/*
 * Cuts an event answer into the text before its first retEvento and the inner text of each
 * retEvento, and reads an answer file's bytes for that cutting. The search runs forward only:
 * after each closing tag the next opening is looked for past it, so one event's tags never leak
 * into another's slice.
 */
#include "cycle/kinds/EventBounds.h"

#include "errors/Errors.h"

#include <fstream>
#include <iterator>

namespace kinds {

namespace {

constexpr std::string_view kOpening = "<retEvento";
constexpr std::string_view kClosing = "</retEvento>";

// The next "<retEvento" at or after from that is the element itself, not a longer name.
std::size_t nextEventStart(std::string_view text, std::size_t from)
{
    // A match followed by a letter is a longer tag name, so the search resumes one byte later; a
    // match at the very end of text has no following character and is skipped.
    for (std::size_t at = text.find(kOpening, from); at != std::string_view::npos;
         at = text.find(kOpening, at + 1)) {
        const std::size_t after = at + kOpening.size();
        if (after < text.size() && (text[after] == '>' || text[after] == ' ' || text[after] == '\t' ||
                                    text[after] == '\r' || text[after] == '\n'))
            return at;
    }
    return std::string_view::npos;
}

}  // namespace

EventSlices sliceEvents(std::string_view answer)
{
    EventSlices slices;
    std::size_t start = nextEventStart(answer, 0);
    // With no retEvento, start is npos: substr gives the whole answer as batch and events stays
    // empty.
    slices.batch = answer.substr(0, start);
    while (start != std::string_view::npos) {
        // The slice starts after the '>' that ends the opening tag, so attributes stay out of it.
        const std::size_t contentAt = answer.find('>', start);
        if (contentAt == std::string_view::npos)
            break;
        const std::size_t end = answer.find(kClosing, contentAt);
        if (end == std::string_view::npos)
            break;
        // Example: "<retEvento><a>1</a></retEvento>" gives the slice "<a>1</a>".
        slices.events.push_back(answer.substr(contentAt + 1, end - contentAt - 1));
        start = nextEventStart(answer, end + kClosing.size());
    }
    return slices;
}

std::string readAnswerBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw EInOutError("Não foi possível abrir o arquivo " + path, path);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        throw EInOutError("Erro de leitura no arquivo " + path, path);
    return bytes;
}

}  // namespace kinds
