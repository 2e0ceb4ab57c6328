// Number-voiding answers: "<id41>-inu.xml", SEFAZ's answer (retInutNFe) to a request to void
// a range of NF-e numbers that were never issued. The outcome goes to the request's row of
// mov_nfe_inutil, found by the identifier that names the file; a granted voiding (102) ends
// in Retorno\OK, everything else in Erro.
#include "cycle/kinds/Kinds.h"

#include "cycle/AnswerFile.h"
#include "cycle/FolderLayout.h"
#include "cycle/TagReading.h"
#include "cycle/UnPrincipal.h"
#include "cycle/kinds/KindSupport.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kReasonLength = 255;

struct Answer {
    std::string cStat, xMotivo;
    std::string dhRecbto;  // as read
    std::string nProt;
};

// Only for 102 and 563 are the date and the protocol read.
bool carriesProtocol(const std::string& status)
{
    return status == "102" || status == "563";
}

// The protocol a 563 ("a voiding of this range was already asked for") names in its reason
// text, "... [nProt:135260000012345 ...]": from right after "nProt:" to the first "]" after
// it. Nothing when the text has no "nProt:"; empty when no "]" follows it.
std::optional<std::string> protocolInReason(const std::string& xMotivo)
{
    constexpr std::string_view marker = "nProt:";
    const std::size_t at = xMotivo.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + marker.size();
    const std::size_t end = xMotivo.find(']', start);
    if (end == std::string::npos)
        return std::string();
    return xMotivo.substr(start, end - start);
}

// Reads the answer forward, each tag from the line where the previous search stopped: the
// tags in between are searched only to keep that order (SEFAZ writes the whole answer on one
// line, where every search stays on it).
Answer readAnswer(const std::string& path)
{
    Answer a;
    LineReader reader(path);
    reader.readLine();
    reader.advanceBounded("tpAmb");
    if (reader.advanceTo("<cStat>")) {
        a.cStat = reader.value("cStat");
        a.xMotivo = reader.advanceBounded("xMotivo");
    }
    for (const char* passedOver : {"cUF", "ano", "CNPJ", "mod", "serie", "nNFIni", "nNFFin"})
        reader.advanceBounded(passedOver);
    if (carriesProtocol(kinds::trimmed(a.cStat))) {
        a.dhRecbto = reader.advanceBounded("dhRecbto");
        if (const auto fromReason = protocolInReason(a.xMotivo))
            a.nProt = *fromReason;
        else
            a.nProt = reader.advanceBounded("nProt");
    }
    reader.close();
    return a;
}

}  // namespace

void Pc_ProcessaInutilizacao(TfrmPrincipal& frm, const std::string& path)
{
    if (!kinds::takeNFeAnswer(frm, path))
        return;
    const std::string name = platform::fileNameOf(path);

    // Everything the statement needs, before anything is counted or written. An answer
    // without a status would store '' and leave the request unanswerable for good: it waits.
    const Answer a = readAnswer(path);
    numberFromAnswer(a.cStat, "cStat", path);
    const std::string status = kinds::trimmed(a.cStat);
    const std::string processedAt = dateTimeFromAnswer(a.dhRecbto, "dhRecbto", path);
    const std::string identifier = name.substr(0, name.find('-'));
    const std::string reason = kinds::trimmed(std::string_view(a.xMotivo).substr(0, kReasonLength));

    ++frm.iConfirmacaoRecebida;
    frm.Pc_MostraArquivoLido(name, Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe));
    kinds::registerStatus(frm, status, a.xMotivo);

    // Only a request still unanswered, or answered 563 so far, takes an answer.
    frm.IBQ_Gen.setSql(" select id_nfe_inutil from mov_nfe_inutil where cd_identificador = ?"
                       " and ((cd_resposta is null) or (cd_resposta = '563'))");
    frm.IBQ_Gen.bindText(identifier);
    frm.IBQ_Gen.open();
    const std::int64_t request = frm.IBQ_Gen.eof() ? 0 : frm.IBQ_Gen.asInt("id_nfe_inutil");
    frm.IBQ_Gen.close();
    if (request == 0) {
        ++frm.iDocumentosNaoLocalizados;
        kinds::moveAnswer(path, Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe), name);
        frm.FileListBox1.update();
        return;
    }

    frm.IBQ_Atualiza.setSql(" update mov_nfe_inutil set cd_resposta = ?, dh_processamento = ?,"
                            " no_protocolo = ?, ds_resposta = ? where id_nfe_inutil = ?");
    frm.IBQ_Atualiza.bindText(status);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, processedAt);
    kinds::bindTextOrNull(frm.IBQ_Atualiza, a.nProt);
    frm.IBQ_Atualiza.bindText(reason);
    frm.IBQ_Atualiza.bindInt(request);
    frm.IBQ_Atualiza.execSql();
    frm.IBQ_Atualiza.close();
    frm.IBT_Banco.commit();
    // A voiding belongs to no invoice: no processing log gets a line.

    if (status == "102") {
        ++frm.iInutilizacaoHomologada;
        kinds::moveAnswer(path, Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe), name);
    } else {
        ++frm.iConfirmacaoErro;
        kinds::moveAnswer(path, Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe), name);
    }
    frm.FileListBox1.update();
}
