// An answer leaves Retorno only after everything it says is committed, its log lines
// included: a process ended at any moment (a crash, a kill, a power cut) then leaves either
// the answer in Retorno, to be read again, or the answer in OK or Erro with all of its
// effect in the database. Each log line is taken with the clock, so the test looks at where
// the answer's files are each time the monitor reads the time for a log line.
#include "kind_event_answers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct LeavingCase {
    const char* name;
    std::function<void(KindWorld&)> seed;
    std::vector<std::pair<std::string, std::string>> files;  // the first one is handed to the kind
    KindHandler handler;
    const char* mask;
    std::size_t logLines;
};

const std::string kKey = answers::accessKey(4401, 44010001);

std::vector<LeavingCase> cases()
{
    answers::Receipt receipt;
    receipt.nRec = "351000000004401";
    answers::Protocol authorised;
    authorised.chNFe = kKey;
    return {
        {"BatchNumberAndReceipt",
         [](KindWorld& w) { w.invoice(1, 4401, 44010001); },
         {{"NFe" + kKey + "-num-lot.xml", answers::numLot("4401")},
          {"000000000004401-rec.xml", answers::receipt(receipt)}},
         Pc_ProcessaNumeroLote,
         "NFe*-num-lot.xml*",
         3},
        {"ProtocolOfABatchStillInProcessing",
         [](KindWorld& w) { w.invoice(1, 4401, 44010001, "351000000004401"); },
         {{"351000000004401-pro-rec.xml", answers::retConsReci("351000000004401", "105")}},
         Pc_ProcessaProtocolo,
         "*-pro-rec.xml*",
         2},
        {"ProtocolOfAnAuthorisation",
         [](KindWorld& w) { w.invoice(1, 4401, 44010001, "351000000004401"); },
         {{"351000000004401-pro-rec.xml", answers::retConsReci("351000000004401", "104", {authorised})}},
         Pc_ProcessaProtocolo,
         "*-pro-rec.xml*",
         2},
        {"Cancellation",
         [](KindWorld& w) { w.invoice(1, 4401, 44010001); },
         {{answers::cancellationFile(kKey), answers::retEnvEvento({answers::cancellation(kKey)})}},
         Pc_ProcessaCancelamento,
         "*-canc.xml*",
         1},
        {"CorrectionLetter",
         [](KindWorld& w) {
             w.invoice(1, 4401, 44010001);
             w.inst.db.exec("insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial) "
                            "values (1, 1, 1)");
         },
         {{kKey + "-01-ret-env-cce.xml", answers::retEnvEvento({answers::correctionLetter(
                                             kKey, "1", "135260000044010", "2026-12-12T09:45:00-03:00")})}},
         Pc_ProcessaCartaCorrecao,
         "*-ret-env-cce.xml*",
         1},
    };
}

void PrintTo(const LeavingCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnswerLeavesRetornoLast : public ::testing::TestWithParam<LeavingCase> {};

}  // namespace

TEST_P(AnswerLeavesRetornoLast, EveryLogLineIsWrittenWhileItsAnswerIsStillInRetorno)
{
    const LeavingCase& c = GetParam();
    KindWorld w;
    c.seed(w);
    for (const auto& [name, bytes] : c.files)
        w.put(name, bytes);
    std::vector<std::string> seenAtLogLines;
    w.inst.world.clock.onNow = [&] {
        std::string where;
        for (const auto& file : c.files)
            where += whereIs(w, file.first) + " ";
        seenAtLogLines.push_back(where);
    };

    runListed(w, c.handler, c.mask, c.files.front().first);

    std::string allInRetorno;
    for (std::size_t i = 0; i < c.files.size(); ++i)
        allInRetorno += "retorno ";
    EXPECT_EQ(seenAtLogLines, std::vector<std::string>(c.logLines, allInRetorno));
    for (const auto& file : c.files)
        EXPECT_EQ(whereIs(w, file.first), "ok") << file.first;
}

INSTANTIATE_TEST_SUITE_P(Kinds, AnswerLeavesRetornoLast, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<LeavingCase>& info) {
                             return std::string(info.param.name);
                         });
