#pragma once
// Answers of every kind the cycle takes, each about an invoice (or a voiding request) of its
// own so that no answer's effect is ever overwritten by another's, and what each must leave
// behind: the columns it commits, the lines it adds to its invoice's processing log, the
// folder it ends in and the receipt query it writes.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace reliability {

// A column an answer writes: its row, the value once the answer's effect is committed and
// the value it held before. Values are text as the database gives them ("<null>" for null,
// CHAR padding dropped).
struct ColumnEffect {
    std::string table;  // mov_nfe (keyed by id_nf_comercio), mov_nfe_inutil (cd_identificador),
                        // mov_nfe_correcao (id_nf_comercio)
    std::string key;
    std::string column;
    std::string committed;
    std::string before = "<null>";
};

struct ManifestAnswer {
    std::string kind;
    std::string name;
    std::string bytes;
    std::string ends;  // "OK" or "Erro"
    // Where it ends instead when a kill found its effect committed while it still sat in
    // Retorno (the next run no longer recognises it), with the reason; empty: nowhere else.
    std::string endsAfterKillInHand;
    std::string whyElsewhere;
    // The answers handled in one turn share it: a batch-number file takes its receipt along.
    std::string turn;
    std::vector<ColumnEffect> columns;
    int logInvoice = 0;  // the invoice whose processing log takes its lines
    std::vector<std::string> logLines;
    std::string query;  // the receipt query it leaves, "OK/<name>" or "Envio/<name>"; empty: none

    // The statement that shows its effect, for the messages.
    std::string check() const;
};

struct Manifest {
    std::vector<std::string> seed;  // the ERP's rows, before any answer
    std::vector<ManifestAnswer> answers;
    std::map<int, std::vector<std::string>> logs;  // invoice -> its log, every answer's lines in order
    // Every column that any answer writes, by table (the key column first).
    std::map<std::string, std::vector<std::string>> columns() const;
};

// Adds answers in rounds: one answer of each kind and outcome per round (a batch-number file
// and its receipt count as one), each about an invoice or request of its own, with the
// ERP's rows it is about.
class Builder;

class ManifestBuilder {
public:
    ManifestBuilder();
    ~ManifestBuilder();
    void addRounds(int rounds);
    const Manifest& manifest() const;

private:
    std::unique_ptr<Builder> builder_;
};

// A rewritten answer (one element per line) back as UniNFe wrote it: the line breaks and the
// blank before each closing tag dropped. An answer never rewritten comes back unchanged.
std::string asWritten(const std::string& bytes);

}  // namespace reliability
