/*
 * Helpers the answer kinds call in a fixed order: takeNFeAnswer or requireCompleteErrorFile gates
 * a file first, registerStatus and the bind helpers serve the database writes, and moveAnswer ends
 * the file's turn. receiptQueryText and receiptQueryName pad the receipt the same way, so the file
 * UniNFe picks up names the receipt its content asks about.
 */
#include "cycle/kinds/KindSupport.h"

#include "cycle/kinds/AnswerReadings.h"

#include "cycle/AnswerFile.h"
#include "cycle/TagReading.h"
#include "cycle/UnPrincipal.h"
#include "db/Firebird.h"
#include "errors/Errors.h"
#include "platform/Ansi.h"
#include "platform/AtomicFile.h"
#include "platform/Blank.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace kinds {

std::string trimmed(std::string_view text)
{
    return std::string(platform::trimmed(text));
}

void bindNumberOrNull(db::Query& query, const std::optional<std::int64_t>& value)
{
    // An absent number binds SQL null, not zero.
    if (value)
        query.bindInt(*value);
    else
        query.bindNull();
}

void bindTextOrNull(db::Query& query, const std::string& value)
{
    // An empty string binds null, so a missing tag leaves the column empty rather than holding "".
    if (value.empty())
        query.bindNull();
    else
        query.bindText(value);
}

std::string moveAnswer(const std::string& path, const std::string& folder, const std::string& name)
{
    std::string target = folder + name;
    // folder must end with its separator: the target is plain concatenation.
    platform::moveFile(path, target, true);
    return target;
}

void requireCompleteErrorFile(const TfrmPrincipal& frm, const std::string& path)
{
    if (!readings::errorFileIsComplete(path, frm.FileListBox1.listedSize(platform::fileNameOf(path))))
        throw EArquivoIncompleto("Arquivo ainda incompleto: " + path);
}

void registerStatus(TfrmPrincipal& frm, const std::string& code, const std::string& reason)
{
    // A damaged code such as "" or "12a" is skipped rather than catalogued.
    if (wholeNumber(code))
        frm.Pc_CadastraStatusRetorno(code, reason);
}

std::string receiptQueryText(const std::string& tpAmb, const std::string& nRec)
{
    // Every fixed piece is plain ASCII: the same bytes in the system's code page. The
    // environment code goes out as it came (from the database or the answer).
    std::string text = platform::utf8ToAnsi("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                            "<consReciNFe versao=\"4.00\" xmlns=\"");
    text += kNFeNamespace;
    text += "\"><tpAmb>";
    text += tpAmb;
    text += "</tpAmb><nRec>";
    // Example: receipt "123" becomes fifteen digits ending in 123, as in the file name.
    text += Fc_ZerosEsquerda(nRec, 15);
    text += "</nRec></consReciNFe>";
    return text;
}

std::string receiptQueryName(const std::string& nRec)
{
    return Fc_ZerosEsquerda(nRec, 15) + "-ped-rec.xml";
}

void writeReceiptQuery(const std::string& folder, const std::string& tpAmb, const std::string& nRec)
{
    // UniNFe polls Envio: the query appears whole under its name or not at all.
    const std::string path = folder + receiptQueryName(nRec);
    if (!platform::writeFileAtomically(path, receiptQueryText(tpAmb, nRec)))
        throw EInOutError("Erro de gravação no arquivo " + path, path);
}

bool takeNFeAnswer(TfrmPrincipal& frm, const std::string& path)
{
    if (platform::fileExists(path)) {
        // Throws before the NF-e test, so an incomplete file is never judged by a partial read.
        requireCompleteAnswer(path);
        if (Fc_ArquivoDeNFe(path))
            return true;
    }
    // Both false cases re-read the list before giving up on the file.
    frm.FileListBox1.update();
    return false;
}

}  // namespace kinds
