#pragma once
// The processing log of an NF-e: a text column of its newest mov_nfe row that the ERP shows
// to its users, one dated line per event, and the moment the NF-e was first logged.
#include "db/Firebird.h"
#include "platform/Sleeper.h"

#include <cstdint>
#include <string>

// Appends "dd/mm/yyyy hh:mm:ss - " + text to tx_log_processo of the invoice's mov_nfe row
// with the highest id_nfe (lines separated by a carriage return) and stamps dh_remessa_nfe
// when it is still null. The event text is UTF-8 and is stored in the system's code page;
// the old log's bytes stay as they are. An invoice without a mov_nfe row changes nothing.
// Each update is committed keeping the transaction open. Database errors propagate.
void Pc_GravaLogProcessoNFe(std::int64_t invoiceId, const std::string& textUtf8, db::Connection& connection,
                            db::Transaction& transaction, const platform::Clock& clock);
