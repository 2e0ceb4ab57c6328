#pragma once
// Reading of UniNFe's answer files. They are XML, but the monitor never parses XML: it reads
// a file forward, one line at a time, and picks values out of the current line by looking
// for the literal opening and closing tags ("<cStat>" ... "</cStat>"). The bytes of a value
// are the bytes of the file: nothing is decoded or converted on the way to the database.
#include <cstdio>
#include <optional>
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
// The two decisions Fc_ArquivoDeNFe makes. A name that tells is an NF-e's without opening
// the file; any other is the document's whose namespace its first line holds.
bool nameTellsNFe(std::string_view name);
enum class AnswerOwner { NFe, MDFe, Neither };
AnswerOwner ownerByFirstLine(std::string_view firstLine);

// A date-time of an answer ready for the database: empty stays empty (the statement writes
// null); anything else goes through Fc_DataHoraBanco and must come out as a real
// "DD.MM.YYYY hh:mm:ss", otherwise EArquivoRetorno names what and the file.
std::string dateTimeFromAnswer(const std::string& value, const char* what, const std::string& file);

// ---- elements within their own bounds -----------------------------------------------------
// An answer may hold several events (retEvento, procEventoNFe) or protocols (protNFe), each
// with its own cStat, nProt, dhRegEvento. A forward search for a tag one of them lacks takes
// the next one's: each is read within its own bounds instead. Read the answer whole, slice
// it into its elements by name, and read each slice with Fc_ValorTag (a slice may span
// lines: the value needs its opening and closing tags in the slice).

// The bytes of the answer at path, as they are. Throws EInOutError when it cannot be read.
std::string readWholeAnswer(const std::string& path);

// The contents of each element named name in text, in order: what stands between its
// opening tag ("<name>" or "<name" with attributes) and the first "</name>" after it.
// Elements do not nest within themselves in the answers (retEvento, infEvento of a given
// parent, protNFe...). An element left open at the end of text is not given.
std::vector<std::string_view> elementsNamed(std::string_view text, std::string_view name);
// The first of them; nothing when text holds none.
std::optional<std::string_view> firstElementNamed(std::string_view text, std::string_view name);
// The text before the first element named name (the whole text when there is none): the
// batch part of an answer before its events.
std::string_view textBeforeElement(std::string_view text, std::string_view name);

// ---- the authorisation time ------------------------------------------------------------
// The authorisation time of an NF-e is the dhRecbto of the infProt that holds its access key,
// not the answer's own (a receipt query's or situation query's answer carries its own
// dhRecbto at the top since layout 3.10, before the protocols). It stands after the chNFe
// and before the nProt, within the infProt.
//
// In text (a one-line answer, a slice of one, or a line): the first dhRecbto after the first
// "<chNFe>", before "</infProt>" and "<nProt>"; empty when there is none.
std::string authorisationTime(std::string_view text);
// The same for a reader that stands on the line of the chNFe: on that line, the first
// dhRecbto after the chNFe; when the line has none and the infProt goes on (an answer
// written one element per line), the next dhRecbto on the lines that follow within the
// same infProt. The reader is left on the line where the search ended, never past the
// nProt.
std::string readAuthorisationTime(LineReader& reader);
