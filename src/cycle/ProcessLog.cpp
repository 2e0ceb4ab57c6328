/*
 * Appends a timestamped line to the processing log of an invoice's newest mov_nfe row, and stamps
 * the row's send time the first time. The free function does the work over the connection,
 * transaction and clock it is given. The window method passes its own database handles and clock
 * service to it.
 */
#include "cycle/ProcessLog.h"

#include "cycle/UnPrincipal.h"
#include "platform/Ansi.h"

void Pc_GravaLogProcessoNFe(std::int64_t invoiceId, const std::string& textUtf8, db::Connection& connection,
                            db::Transaction& transaction, const platform::Clock& clock)
{
    db::Query query(connection, transaction);
    // Descending id_nfe makes the first row read the newest; the other rows are never read.
    query.setSql(" select nfe.id_nfe, nfe.dh_remessa_nfe, nfe.tx_log_processo from mov_nfe nfe"
                 " where nfe.id_nf_comercio = ? order by nfe.id_nfe desc");
    query.bindInt(invoiceId);
    query.open();

    std::int64_t idNfe = 0;
    bool stamped = false;
    std::string log;
    if (!query.eof()) {
        idNfe = query.asInt("id_nfe");
        stamped = !query.isNull("dh_remessa_nfe");
        log = query.asString("tx_log_processo");
    }
    query.close();

    // The clock is read once, so the log line and the send stamp carry the same moment.
    const QDateTime now = clock.now();
    const std::string line =
        now.toString("dd/MM/yyyy HH:mm:ss").toStdString() + " - " + platform::utf8ToAnsi(textUtf8);
    // The separator goes in only when a log already exists, so a first entry has none in front of
    // it.
    if (!log.empty())
        log += '\r';
    log += line;

    // The line is built before this check, but with no row nothing is written.
    if (idNfe == 0)
        return;

    if (!stamped) {
        query.setSql(" update mov_nfe nfe set nfe.dh_remessa_nfe = ? where nfe.id_nfe = ?");
        // The stamp uses the dd.MM.yyyy form, unlike the dd/MM/yyyy of the log line.
        query.bindText(now.toString("dd.MM.yyyy HH:mm:ss").toStdString());
        query.bindInt(idNfe);
        query.execSql();
        transaction.commitRetaining();
    }

    query.setSql(" update mov_nfe nfe set nfe.tx_log_processo = ? where nfe.id_nfe = ?");
    query.bindText(log);
    query.bindInt(idNfe);
    query.execSql();
    transaction.commitRetaining();
}

void TfrmPrincipal::Pc_GravaLogProcessoNFe(std::int64_t invoiceId, const std::string& text)
{
    ::Pc_GravaLogProcessoNFe(invoiceId, text, IBD_Banco, IBT_Banco, services().clock);
}
