#include "cycle/AnswerFile.h"

#include <charconv>

std::int64_t numberFromAnswer(const std::string& text, const char* what, const std::string& file)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    std::int64_t value = 0;
    if (first != std::string::npos) {
        const char* begin = text.data() + first;
        const char* end = text.data() + last + 1;
        if (*begin == '+')
            ++begin;
        const auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc() && ptr == end && begin != end)
            return value;
    }
    throw EArquivoRetorno(std::string("Valor inválido para ") + what + " (\"" + text + "\") no arquivo " +
                          file);
}

const std::string& requireValue(const std::string& value, const char* what, const std::string& file)
{
    if (value.empty())
        throw EArquivoRetorno(std::string("Valor ausente para ") + what + " no arquivo " + file);
    return value;
}
