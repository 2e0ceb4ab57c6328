#pragma once
// Reading of UniNFe's answer files. They are XML, but the monitor never parses XML: it reads
// a file forward, one line at a time, and picks values out of the current line by looking
// for the literal opening and closing tags ("<cStat>" ... "</cStat>"). The bytes of a value
// are the bytes of the file: nothing is decoded or converted on the way to the database.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Forward-only reader of a text file. A line ends at a line feed, a carriage return before
// it is dropped; a UTF-8 byte order mark at the very start of the file is dropped. Every
// other byte (NUL included) is kept. Searches are case-sensitive and look at the current
// line only, so several tags on one line are found without reading further and a tag on a
// line already left behind is not found any more.
//
// Tags are given by name ("cStat"); the searched text is "<cStat>". Plain texts such as
// "</nRec><cStat>" have their own advances (advanceTo, readUntil).
class LineReader {
public:
    LineReader() = default;
    explicit LineReader(const std::string& path) { open(path); }
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Throws EInOutError when the file cannot be opened.
    void open(const std::string& path);
    void close() noexcept;
    bool isOpen() const { return file_ != nullptr; }

    // Reads the next line into current(). At the end of the file current() becomes empty
    // and the result is false.
    bool readLine();
    const std::string& current() const { return line_; }
    // True when no byte is left to read (the current line may still be the last one).
    bool eof();

    // The current line contains text / the opening tag "<tag>".
    bool has(std::string_view text) const;
    bool hasTag(std::string_view tag) const;
    // Fc_ValorTag of the current line.
    std::string value(std::string_view tag) const;
    // The count bytes that follow the first occurrence of text in the current line (fewer at
    // the end of the line); empty when the line lacks text.
    std::string after(std::string_view text, std::size_t count) const;

    // Bounded advance to a text: while the current line lacks it and the file has not
    // ended, read the next line. True when the current line then holds the text.
    bool advanceTo(std::string_view text);
    // Unbounded advance to a text: read lines until one holds it. readFirst: the first line
    // examined is a newly read one (true) or the current one (false). False when the file
    // ends first.
    bool readUntil(std::string_view text, bool readFirst);

    // The same with tags, giving the tag's value; empty when the tag was not reached.
    std::string advanceBounded(std::string_view tag);
    std::string advanceUnbounded(std::string_view tag, bool readFirst);

private:
    bool fill();  // more bytes into the buffer; false at the end of the file

    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atStart_ = true;
    std::string line_;
};

// Text between the first "<tag>" of the line and the first "</tag>" of the whole line;
// empty when either is missing or the closing tag does not come after the opening one.
// No trimming, no decoding of character references.
std::string Fc_ValorTag(std::string_view line, std::string_view tag);

// SEFAZ's YYYY-MM-DDThh:mm:ss[zone] as DD.MM.YYYY hh:mm:ss (characters 9-10, ".", 6-7, ".",
// 1-4, " ", 12-19); a shorter value leaves the missing characters out.
std::string Fc_DataHoraBanco(std::string_view value);

// The value without surrounding blanks, filled with zeros on the left to width characters;
// a longer value keeps its last width characters.
std::string Fc_ZerosEsquerda(std::string_view value, int width);

// text repeated count times; empty when count is 0 or less.
std::string Fc_RepeteTexto(std::string_view text, int count);

// a when condition holds, b otherwise; the kinds write Fc_SeTexto(!v.empty(), v, "null").
std::string Fc_SeTexto(bool condition, std::string_view a, std::string_view b);

inline constexpr const char* kNFeNamespace = "http://www.portalfiscal.inf.br/nfe";
inline constexpr const char* kMDFeNamespace = "http://www.portalfiscal.inf.br/mdfe";

// Retorno holds NF-e and MDF-e answers side by side. Names that tell (NFe without MDFe) are
// accepted as they are; MDF-e names and bare "-pro-rec" answers are decided by the
// namespace on their first line. An MDF-e answer is refused and, the first time, renamed
// with the prefix "MDFe" so that its name tells from then on.
bool Fc_ArquivoDeNFe(const std::string& path);

// A date-time of an answer ready for the database: empty stays empty (the statement writes
// null); anything else goes through Fc_DataHoraBanco and must come out as a real
// "DD.MM.YYYY hh:mm:ss", otherwise EArquivoRetorno names what and the file.
std::string dateTimeFromAnswer(const std::string& value, const char* what, const std::string& file);
