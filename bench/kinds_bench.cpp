// Per-file cost of the batch-number, protocol, cancellation and situation kinds against the
// bare minimum of the same work: read the file(s), run the same statements on the same
// database, rename once. Both run in the same process on the same database, the pauses of
// the kinds left out.
//
//   kinds_bench [files]     (default 300; each kind and its minimum handle that many)
#include "cycle/FolderLayout.h"
#include "cycle/TagReading.h"
#include "cycle/UnPrincipal.h"
#include "cycle/kinds/Kinds.h"
#include "db/Firebird.h"
#include "platform/FileSystem.h"
#include "support/Fakes.h"
#include "support/Installation.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

class NoSleep : public platform::Sleeper {
public:
    void sleepMs(int) override {}
};

std::string padded(long long value, int width)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
    return buffer;
}

std::string keyOf(long long nNF)
{
    return "352612" + std::string(kCnpjMatriz) + "55001" + padded(nNF, 9) + "1" + padded(nNF, 8) + "0";
}
std::string batchOf(long long nNF)
{
    return std::to_string(100000 + nNF);
}
std::string receiptOf(long long nNF)
{
    return "3510000" + padded(nNF, 8);
}
std::string batchFileOf(long long nNF)
{
    return "NFe" + keyOf(nNF) + "-num-lot.xml";
}
std::string receiptFileOf(long long nNF)
{
    return padded(100000 + nNF, 15) + "-rec.xml";
}
std::string answerFileOf(long long nNF)
{
    return receiptOf(nNF) + "-pro-rec.xml";
}

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

std::string batchBytes(long long nNF)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DadosLoteNfe>\r\n<NumeroLoteGerado>" +
           batchOf(nNF) + "</NumeroLoteGerado>\r\n</DadosLoteNfe>";
}
std::string receiptBytes(long long nNF)
{
    return "<retEnviNFe versao=\"4.00\" xmlns=\"" + kNs +
           "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
           "<cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF><dhRecbto>"
           "2026-12-12T09:30:00-03:00</dhRecbto><infRec><nRec>" +
           receiptOf(nNF) + "</nRec><tMed>1</tMed></infRec></retEnviNFe>";
}
std::string answerBytes(long long nNF)
{
    return "<retConsReciNFe versao=\"4.00\" xmlns=\"" + kNs +
           "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4"
           "</verAplic><nRec>" +
           receiptOf(nNF) +
           "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo>"
           "<cUF>35</cUF><dhRecbto>2026-12-12T09:31:00-03:00</dhRecbto><protNFe versao=\"4.00\"><infProt>"
           "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" +
           keyOf(nNF) +
           "</chNFe><dhRecbto>"
           "2026-12-12T09:31:05-03:00</dhRecbto><nProt>135260000123456</"
           "nProt><digVal>kX2bq8ZhYzv2Y0t3mRk5m1y8A9E="
           "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>"
           "</retConsReciNFe>";
}

std::string cancellationFileOf(long long nNF)
{
    return keyOf(nNF) + "-ret-env-canc.xml";
}
std::string situationFileOf(long long nNF)
{
    return keyOf(nNF) + "-sit.xml";
}

std::string retEventoBytes(long long nNF)
{
    return "<retEvento versao=\"1.00\"><infEvento Id=\"ID135260000999999\" xmlns=\"" + kNs +
           "\"><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
           "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
           keyOf(nNF) +
           "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento><nSeqEvento>1"
           "</nSeqEvento><dhRegEvento>2026-12-12T10:15:20-03:00</dhRegEvento><nProt>135260000999999</nProt>"
           "</infEvento></retEvento>";
}
std::string cancellationBytes(long long nNF)
{
    return "<retEnvEvento versao=\"1.00\" xmlns=\"" + kNs +
           "\"><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao>"
           "<cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>" +
           retEventoBytes(nNF) + "</retEnvEvento>";
}
std::string situationBytes(long long nNF)
{
    return "<retConsSitNFe versao=\"4.00\" xmlns=\"" + kNs +
           "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>101</cStat><xMotivo>Cancelamento "
           "de NF-e homologado</xMotivo><cUF>35</cUF><dhRecbto>2026-12-12T11:00:00-03:00</dhRecbto><chNFe>" +
           keyOf(nNF) +
           "</chNFe><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4"
           "</verAplic><chNFe>" +
           keyOf(nNF) +
           "</chNFe><dhRecbto>2026-12-12T09:31:05-03:00</dhRecbto><nProt>135260000123456</nProt><digVal>"
           "kX2bq8ZhYzv2Y0t3mRk5m1y8A9E=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e"
           "</xMotivo></infProt></protNFe><procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento>"
           "<chNFe>" +
           keyOf(nNF) +
           "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><detEvento versao=\"1.00\">"
           "<descEvento>Cancelamento</descEvento><nProt>135260000123456</nProt><xJust>Pedido cancelado pelo "
           "cliente</xJust></detEvento></infEvento></evento>" +
           retEventoBytes(nNF) + "</procEventoNFe></retConsSitNFe>";
}

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processing log's statements, as the kinds run them through Pc_GravaLogProcessoNFe.
void logLine(db::Query& q, db::Transaction& t, long long invoice, const std::string& line)
{
    q.setSql(" select nfe.id_nfe, nfe.dh_remessa_nfe, nfe.tx_log_processo from mov_nfe nfe"
             " where nfe.id_nf_comercio = ? order by nfe.id_nfe desc");
    q.bindInt(invoice);
    q.open();
    const std::int64_t idNfe = q.asInt("id_nfe");
    const bool stamped = !q.isNull("dh_remessa_nfe");
    std::string log = q.asString("tx_log_processo");
    q.close();
    log += (log.empty() ? "" : "\r") + std::string("12/12/2026 09:30:15 - ") + line;
    if (!stamped) {
        q.setSql(" update mov_nfe nfe set nfe.dh_remessa_nfe = ? where nfe.id_nfe = ?");
        q.bindText("12.12.2026 09:30:15");
        q.bindInt(idNfe);
        q.execSql();
        t.commitRetaining();
    }
    q.setSql(" update mov_nfe nfe set nfe.tx_log_processo = ? where nfe.id_nfe = ?");
    q.bindText(log);
    q.bindInt(idNfe);
    q.execSql();
    t.commitRetaining();
}

std::string firstValue(const std::string& path, const char* tag)
{
    LineReader reader(path);
    return reader.advanceUnbounded(tag, true);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 300;

    Installation inst;
    inst.seedStandard();
    NoSleep noSleep;
    Services services{inst.world.dialogs,  inst.world.app,       noSleep,
                      inst.world.clock,    inst.world.processes, inst.world.shell,
                      inst.world.launcher, inst.exePath,         inst.uniDanfe};
    TfrmPrincipal frm(services);
    frm.IBD_Banco.setConnectionString(inst.db.connectionString());
    frm.IBD_Banco.open();
    frm.sDiretorioNFe = inst.company(kCnpjMatriz);
    const std::string retorno = Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe);
    const std::string ok = Fc_RetornaPastaUninFe(12, frm.sDiretorioNFe);
    // The status of the receipts is already in the catalogue, as in any installation.
    inst.db.exec(
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (100, 'Lote recebido com sucesso', 52, '103')");
    inst.db.exec(
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (101, 'Lote processado', 52, '104')");
    inst.db.exec(
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (102, 'Evento registrado e vinculado a NF-e', 52, '135')");
    inst.db.exec(
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (103, 'Cancelamento de NF-e homologado', 52, '101')");

    // Eight sets of invoices: the kind and its minimum for each of the four kinds.
    std::vector<std::string> rows;
    for (long long n = 1; n <= 8LL * files; ++n) {
        rows.push_back("insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (" +
                       std::to_string(n) + ", " + std::to_string(n) + ")");
        rows.push_back(
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
            "id_ambiente_nfe, no_recibo_nfe) values (" +
            std::to_string(n) + ", " + std::to_string(n) + ", 'NFe" + keyOf(n) + "', " + std::to_string(n) +
            ", 4, '" + receiptOf(n) + "')");
    }
    inst.db.execStatements(rows);

    const auto layFiles = [&](long long first, long long count, std::string (*name)(long long),
                              std::string (*bytes)(long long)) {
        for (long long n = first; n < first + count; ++n)
            Installation::writeFile(retorno + name(n), bytes(n));
    };
    const auto lay = [&](long long first, long long count, bool batches) {
        for (long long n = first; n < first + count; ++n) {
            if (batches) {
                Installation::writeFile(retorno + batchFileOf(n), batchBytes(n));
                Installation::writeFile(retorno + receiptFileOf(n), receiptBytes(n));
            } else {
                Installation::writeFile(retorno + answerFileOf(n), answerBytes(n));
            }
        }
    };
    // The kind as the cycle runs it: the list of its mask in Retorno, the first name taken.
    const auto throughKind = [&](const char* mask, KindHandler handler) {
        frm.FileListBox1.setMask(mask);
        frm.FileListBox1.clear();
        frm.FileListBox1.setDirectory(retorno);
        frm.FileListBox1.update();
        while (frm.FileListBox1.selectFirst()) {
            const std::string name = frm.FileListBox1.selectedName();
            handler(frm, frm.FileListBox1.fileName());
            frm.FileListBox1.update();
            if (frm.FileListBox1.contains(name))
                frm.FileListBox1.skipForRun(name);
        }
    };

    db::Query& q = frm.IBQ_Atualiza;
    db::Transaction& t = frm.IBT_Banco;

    // The minimum of a batch file: its number, the receipt's status, the same statements
    // (lookup, log, batch number, catalogue, log, receipt, environment, log), one rename.
    const auto batchMinimum = [&](long long first, long long count) {
        for (long long n = first; n < first + count; ++n) {
            const std::string batch = firstValue(retorno + batchFileOf(n), "NumeroLoteGerado");
            const std::string status = firstValue(retorno + receiptFileOf(n), "cStat");
            q.setSql(" select mc.id_nf_comercio from mov_nf_comercio mc inner join mov_nfe mn on"
                     " (mn.id_nf_comercio = mc.id_nf_comercio) where mc.nr_nota_fiscal = ? and "
                     "mn.no_cod_numerico_nfe = ?");
            q.bindInt(n).bindInt(n);
            q.open();
            const long long invoice = q.asInt("id_nf_comercio");
            logLine(q, t, invoice, "Atualizando numero do lote da NFe");
            q.setSql(" update mov_nfe set no_lote_nfe = ? where id_nf_comercio = ?");
            q.bindInt(std::stoll(batch)).bindInt(invoice);
            q.execSql();
            t.commit();
            q.setSql(
                "  select * from tab_opcao_tabela where id_tabela = 52 and trim(cd_opcao_tabela) = trim(?)");
            q.bindText(status);
            q.open();
            logLine(q, t, invoice, "Atualizando numero do recibo da NFe");
            q.setSql(" update mov_nfe set cd_st_recebto_nfe = ?, no_recibo_nfe = ?, dh_recebto_nfe = ?,"
                     " qt_media_resposta_nfe = ? where id_nf_comercio = ?");
            q.bindInt(103)
                .bindInt(std::stoll(receiptOf(n)))
                .bindText("12.12.2026 09:30:00")
                .bindInt(1)
                .bindInt(invoice);
            q.execSql();
            t.commit();
            q.setSql(" select tot.cd_opcao_tabela from mov_nf_comercio mc inner join mov_nfe mn on"
                     " (mn.id_nf_comercio = mc.id_nf_comercio) left join tab_opcao_tabela tot on"
                     " (tot.id_opcao_tabela = mn.id_ambiente_nfe) where mc.id_nf_comercio = ?");
            q.bindInt(invoice);
            q.open();
            logLine(q, t, invoice, "Gerada uma consulta do recibo da NF-e");
            platform::moveFile(retorno + batchFileOf(n), ok + batchFileOf(n), true);
        }
    };
    // The minimum of a protocol answer: its status, the same statements (catalogue, lookup,
    // batch status, log, protocol, log), one rename.
    const auto protocolMinimum = [&](long long first, long long count) {
        for (long long n = first; n < first + count; ++n) {
            const std::string path = retorno + answerFileOf(n);
            const std::string status = firstValue(path, "cStat");
            q.setSql(
                "  select * from tab_opcao_tabela where id_tabela = 52 and trim(cd_opcao_tabela) = trim(?)");
            q.bindText(status);
            q.open();
            q.setSql(" select mc.id_nf_comercio, mn.cd_chave_acesso_nfe from mov_nf_comercio mc inner join "
                     "mov_nfe mn"
                     " on (mn.id_nf_comercio = mc.id_nf_comercio) where ((mn.no_recibo_nfe = ?) or "
                     "(mn.no_recibo_nfe = ?))");
            q.bindText(receiptOf(n)).bindText(receiptOf(n));
            q.open();
            const long long invoice = q.asInt("id_nf_comercio");
            q.setSql(" update mov_nfe set cd_st_lote_nfe = ? where id_nf_comercio = ?");
            q.bindInt(104).bindInt(invoice);
            q.execSql();
            t.commit();
            logLine(q, t, invoice, "Atualizando numero da situacao do lote da NF-e");
            q.setSql(" update mov_nfe set no_protocolo_nfe = ?, dh_processa_nfe = ?, cd_st_nfe = ? where "
                     "id_nf_comercio = ?");
            q.bindInt(135260000123456).bindText("12.12.2026 09:31:00").bindInt(100).bindInt(invoice);
            q.execSql();
            t.commit();
            logLine(q, t, invoice, "Atualizando informacoes da autorizacao da NF-e");
            platform::moveFile(path, ok + answerFileOf(n), true);
        }
    };

    const auto catalogueLookup = [&](const std::string& status) {
        q.setSql("  select * from tab_opcao_tabela where id_tabela = 52 and trim(cd_opcao_tabela) = trim(?)");
        q.bindText(status);
        q.open();
    };
    // The minimum of a cancellation answer: the event's values, the same statements
    // (catalogue, lookup, cancellation, log), one rename.
    const auto cancellationMinimum = [&](long long first, long long count) {
        for (long long n = first; n < first + count; ++n) {
            const std::string path = retorno + cancellationFileOf(n);
            const std::string answer = readWholeAnswer(path);
            const std::string_view event = elementsNamed(answer, "retEvento").at(0);
            catalogueLookup(Fc_ValorTag(event, "cStat"));
            q.setSql(
                " select mc.id_nf_comercio, mn.cd_st_cancel_nfe from mov_nf_comercio mc inner join mov_nfe mn"
                " on (mc.id_nf_comercio = mn.id_nf_comercio) where mn.cd_chave_acesso_nfe = ?");
            q.bindText("NFe" + Fc_ValorTag(event, "chNFe"));
            q.open();
            const long long invoice = q.asInt("id_nf_comercio");
            q.setSql(" update mov_nfe set cd_st_cancel_nfe = ?, dh_cancel_nfe = ?, no_prot_cancel_nfe = ?"
                     " where id_nf_comercio = ?");
            q.bindInt(135).bindText("12.12.2026 10:15:20").bindInt(135260000999999).bindInt(invoice);
            q.execSql();
            t.commitRetaining();
            logLine(q, t, invoice, "Atualizando informacoes do cancelamento da NF-e");
            platform::moveFile(path, ok + cancellationFileOf(n), true);
        }
    };
    // The minimum of a situation answer: its values, the same statements (catalogue for the
    // query's status, the recorded 101 and the event's, lookup, cancellation), one rename.
    const auto situationMinimum = [&](long long first, long long count) {
        for (long long n = first; n < first + count; ++n) {
            const std::string path = retorno + situationFileOf(n);
            const std::string answer = readWholeAnswer(path);
            const std::string_view event = elementsNamed(answer, "retEvento").at(0);
            catalogueLookup(Fc_ValorTag(answer, "cStat"));
            catalogueLookup("101");
            catalogueLookup(Fc_ValorTag(event, "cStat"));
            q.setSql(
                " select mc.id_nf_comercio, mn.cd_chave_acesso_nfe from mov_nf_comercio mc inner join"
                " mov_nfe mn on (mn.id_nf_comercio = mc.id_nf_comercio) where mn.cd_chave_acesso_nfe = ?");
            q.bindText("NFe" + keyOf(n));
            q.open();
            const long long invoice = q.asInt("id_nf_comercio");
            q.setSql(" update mov_nfe set  cd_st_cancel_nfe = ? ,dh_cancel_nfe = ?, no_prot_cancel_nfe = ?"
                     " where id_nf_comercio = ?");
            q.bindInt(101)
                .bindText("12.12.2026 10:15:20")
                .bindText(Fc_ValorTag(event, "nProt"))
                .bindInt(invoice);
            q.execSql();
            t.commitRetaining();
            platform::moveFile(path, ok + situationFileOf(n), true);
        }
    };

    // Kind and minimum take turns in chunks, so that neither gains from running on a
    // smaller database or a warmer cache.
    const long long chunk = 25;
    double batchKind = 0, batchMin = 0, protocolKind = 0, protocolMin = 0;
    for (long long done = 0; done < files; done += chunk) {
        const long long count = std::min<long long>(chunk, files - done);
        lay(1 + done, count, true);
        batchKind += seconds([&] { throughKind("NFe*-num-lot.xml*", Pc_ProcessaNumeroLote); });
        lay(files + 1 + done, count, true);
        batchMin += seconds([&] { batchMinimum(files + 1 + done, count); });
        for (long long n = files + 1 + done; n < files + 1 + done + count; ++n)
            platform::deleteFile(retorno + receiptFileOf(n));  // read by the minimum, not moved
    }
    for (long long done = 0; done < files; done += chunk) {
        const long long count = std::min<long long>(chunk, files - done);
        lay(2LL * files + 1 + done, count, false);
        protocolKind += seconds([&] { throughKind("*-pro-rec.xml*", Pc_ProcessaProtocolo); });
        lay(3LL * files + 1 + done, count, false);
        protocolMin += seconds([&] { protocolMinimum(3LL * files + 1 + done, count); });
    }

    double cancellationKind = 0, cancellationMin = 0, situationKind = 0, situationMin = 0;
    for (long long done = 0; done < files; done += chunk) {
        const long long count = std::min<long long>(chunk, files - done);
        layFiles(4LL * files + 1 + done, count, cancellationFileOf, cancellationBytes);
        cancellationKind += seconds([&] { throughKind("*-canc.xml*", Pc_ProcessaCancelamento); });
        layFiles(5LL * files + 1 + done, count, cancellationFileOf, cancellationBytes);
        cancellationMin += seconds([&] { cancellationMinimum(5LL * files + 1 + done, count); });
    }
    for (long long done = 0; done < files; done += chunk) {
        const long long count = std::min<long long>(chunk, files - done);
        layFiles(6LL * files + 1 + done, count, situationFileOf, situationBytes);
        situationKind += seconds([&] { throughKind("*-sit.xml*", Pc_ProcessaSituacao); });
        layFiles(7LL * files + 1 + done, count, situationFileOf, situationBytes);
        situationMin += seconds([&] { situationMinimum(7LL * files + 1 + done, count); });
    }

    const bool allDone = platform::listFiles(retorno, "*").empty() && frm.iNFeAutorizada == files &&
                         frm.iPedidosGerados == files && frm.iNFeCancelada == files &&
                         frm.iConsultasNFe == 2 * files;
    std::printf("files per run: %d (embedded Firebird, pauses left out)%s\n", files,
                allDone ? "" : "  [WARNING: the kinds did not handle every file]");
    std::printf("%-22s %12s %12s %8s\n", "kind", "kind ms/file", "min ms/file", "ratio");
    std::printf("%-22s %12.3f %12.3f %8.2f\n", "batch number+receipt", 1000 * batchKind / files,
                1000 * batchMin / files, batchKind / batchMin);
    std::printf("%-22s %12.3f %12.3f %8.2f\n", "protocol", 1000 * protocolKind / files,
                1000 * protocolMin / files, protocolKind / protocolMin);
    std::printf("%-22s %12.3f %12.3f %8.2f\n", "cancellation", 1000 * cancellationKind / files,
                1000 * cancellationMin / files, cancellationKind / cancellationMin);
    std::printf("%-22s %12.3f %12.3f %8.2f\n", "situation", 1000 * situationKind / files,
                1000 * situationMin / files, situationKind / situationMin);
    return allDone ? 0 : 1;
}
