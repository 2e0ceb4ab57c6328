// UniNFe's error files and validation answers on real folders: each kind of error file
// counted, moved to Erro and asked about as its table says, MDF-e files left alone, files
// still being written left for the next run, validation answers sorted by their status, and
// through the cycle, the error files no named kind takes.
#include "cycle/AnswerFile.h"
#include "cycle/TagReading.h"
#include "cycle/kinds/Kinds.h"
#include "kind_event_answers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string kKey = answers::accessKey(1234, 87654321);
const std::string kQuestion =
    "Ocorreu um erro na gera\xC3\xA7\xC3\xA3o desta NF-e. Deseja visualizar o arquivo de erro?";

struct ErrorKindCase {
    const char* what;
    KindHandler handler;
    const char* mask;
    std::string name;
    const char* label;  // of the counter it is counted under
    bool asks;
};

const std::vector<ErrorKindCase>& errorKinds()
{
    static const std::vector<ErrorKindCase> kinds = {
        {"NF-e error", Pc_ProcessaErroNFe, "*-nfe.err*", "NFe" + kKey + "-nfe.err",
         "lblSolicitacaoInconsistente", true},
        {"protocol-query error", Pc_ProcessaErroProtocolo, "*-pro-rec.err*", "351000098765432-pro-rec.err",
         "lblSolicitacaoInconsistente", true},
        {"receipt error", Pc_ProcessaErroRecibo, "*-rec.err*", "000000000000420-rec.err",
         "lblSolicitacaoInconsistente", true},
        {"correction-letter error", Pc_ProcessaErroCartaCorrecao, "*-cce.err*", kKey + "-01-ret-env-cce.err",
         "lblSolicitacaoInconsistente", true},
        {"situation-query error", Pc_ProcessaErroSituacao, "*-sit.err*", kKey + "-sit.err",
         "lbConsultasComErro", false},
        {"any other error", Pc_ProcessaErroSolicitacao, "*.err", answers::voidingId(500, 510) + "-inu.err",
         "lblSolicitacaoInconsistente", true},
    };
    return kinds;
}

std::vector<std::string> files(const std::string& folder)
{
    return platform::listFiles(folder, "*");
}

class KindErrosSchemas : public ::testing::TestWithParam<const char*> {};

}  // namespace

// Each kind: counted, moved to Erro, asked about or not; a Yes opens the file in Erro.
TEST_P(KindErrosSchemas, ErrorFileIsCountedMovedAndAskedAbout)
{
    for (const ErrorKindCase& k : errorKinds()) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (yes ? ", answered Yes" : ", answered No"));
            KindWorld w(GetParam());
            const std::string bytes = answers::errFile();
            w.put(k.name, bytes);
            if (yes)
                w.inst.world.dialogs.answers = {MsgResult::Yes};

            runListed(w, k.handler, k.mask, k.name);

            EXPECT_TRUE(files(w.retorno()).empty());
            EXPECT_EQ(Installation::readFile(w.erro(k.name)), bytes);
            EXPECT_EQ(w.counters(), (std::map<std::string, int>{{k.label, 1}}));
            EXPECT_EQ(w.view.label("lblNomeArquivo"), k.name);
            ASSERT_EQ(w.questions(), k.asks ? 1u : 0u);
            const auto& calls = w.inst.world.shell.calls;
            if (k.asks) {
                EXPECT_EQ(w.inst.world.dialogs.shown[0].text, kQuestion);
                ASSERT_EQ(calls.size(), yes ? 1u : 0u);
                if (yes) {
                    EXPECT_EQ(calls[0].target, w.erro(k.name));
                }
            } else {
                EXPECT_TRUE(calls.empty());
            }
        }
    }
}

// The validation answer, sorted by its status: "1" to Retorno\OK, anything else to Erro. A
// status with its reason on a later line is registered with it; one sharing its line is not.
TEST_P(KindErrosSchemas, ValidationAnswerIsSortedByItsStatus)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string fileIn;
        const char* registered;  // the status found in the catalogue afterwards, or none
    };
    const std::string ok = "XML assinado e validado com sucesso.";
    std::string oneLine = answers::nfeRet("1", ok, false, false);
    const Case cases[] = {
        {"BOM, declaration, indentation", answers::nfeRet("1", ok, true, true), "ok", "1"},
        {"one line, no BOM", oneLine, "ok", nullptr},
        {"status 0", answers::nfeRet("0", "Falha no Schema XML", true, true), "erro", "0"},
        {"no status", answers::nfeRet("", "Falha no Schema XML", true, true), "erro", nullptr},
        {"status without reason", answers::nfeRet("225", "", false, true), "erro", nullptr},
    };
    const std::string name = "NFe" + kKey + "-nfe-ret.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KindWorld w(GetParam());
        w.put(name, c.bytes);

        runListed(w, Pc_ProcessaRetornoNFe, "*-nfe-ret.xml*", name);

        EXPECT_EQ(whereIs(w, name), c.fileIn);
        EXPECT_EQ(w.counters(), (std::map<std::string, int>{{"lblConfirmacaoRecebida", 1}}));
        EXPECT_EQ(w.questions(), 0u);
        EXPECT_EQ(w.inst.db.scalar("select count(*) from tab_opcao_tabela where id_tabela = 52"),
                  c.registered ? "1" : "0");
        if (c.registered) {
            EXPECT_TRUE(w.statusRegistered(c.registered));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KindErros, KindErrosSchemas,
                         ::testing::Values("erp-schema.sql", "erp-schema-variant.sql"));

// MDF-e error files share Retorno: left where they are and not counted, except by the
// protocol-query error kind, whose names never tell (digits only) and which takes them all.
TEST(KindErros, MdfeErrorFilesAreLeftAlone)
{
    for (const ErrorKindCase& k : errorKinds()) {
        SCOPED_TRACE(k.what);
        KindWorld w;
        const bool takesAll = k.handler == Pc_ProcessaErroProtocolo;
        const std::string name = takesAll ? k.name : "MDFe" + k.name;
        w.put(name, answers::errFile());
        ASSERT_EQ(Fc_ArquivoDeNFe(w.retorno(name)), false);

        runListed(w, k.handler, k.mask, name);

        EXPECT_EQ(whereIs(w, name), takesAll ? "erro" : "retorno");
        EXPECT_EQ(w.counters().size(), takesAll ? 1u : 0u);
    }
}

// An error file whose size changed since the listing is still being written: it waits,
// nothing counted, no question. One the list never saw is not known to be whole either.
TEST(KindErros, ErrorFileStillBeingWrittenWaits)
{
    for (const ErrorKindCase& k : errorKinds()) {
        for (const bool listed : {true, false}) {
            SCOPED_TRACE(std::string(k.what) + (listed ? ", grown since the listing" : ", never listed"));
            KindWorld w;
            w.put(k.name, "Vers\xC3\xA3o UniNFe|5.1.0.230\r\nErrorCode|00000");
            if (listed) {
                runListed(
                    w, [](TfrmPrincipal&, const std::string&) {}, k.mask, k.name);
                w.put(k.name, answers::errFile());
                EXPECT_THROW(k.handler(w.frm, w.retorno(k.name)), EArquivoIncompleto);
            } else {
                EXPECT_THROW(k.handler(w.frm, w.retorno(k.name)), EArquivoIncompleto);
            }
            EXPECT_EQ(whereIs(w, k.name), "retorno");
            EXPECT_TRUE(w.counters().empty());
            EXPECT_EQ(w.questions(), 0u);
        }
    }
}

TEST(KindErros, ValidationAnswerStillBeingWrittenWaits)
{
    KindWorld w;
    const std::string name = "NFe" + kKey + "-nfe-ret.xml";
    const std::string whole = answers::nfeRet("1", "XML assinado e validado com sucesso.", true, true);
    w.put(name, whole.substr(0, whole.find("</Validacao>")));
    EXPECT_THROW(runListed(w, Pc_ProcessaRetornoNFe, "*-nfe-ret.xml*", name), EArquivoIncompleto);
    EXPECT_EQ(whereIs(w, name), "retorno");
    EXPECT_TRUE(w.counters().empty());
}

// Through the cycle: the error files of every named kind, and those no named kind takes (a
// voiding's, a cancellation's, UniNFe's own), which used to wait unseen until a cleanup
// deleted them. The errors of a configuration change keep their own step (one deleted per
// company turn); an MDF-e error file stays.
TEST(KindErros, EveryErrorFileOfAnNFeLeavesRetornoInOneRun)
{
    KindWorld w;
    const std::vector<std::string> named = {"000000000000420-rec.err", "000000000000421-rec.err",
                                            kKey + "-01-ret-env-cce.err", kKey + "-sit.err"};
    const std::vector<std::string> unnamed = {answers::voidingId(500, 510) + "-inu.err",
                                              kKey + "-ret-env-canc.err", "UniNFeErro_20261212T093000.err"};
    const std::string mdfe = "MDFe41261211222333000181580010000000011000000010-ped-sit.err";
    for (const auto& n : named)
        w.put(n, answers::errFile());
    for (const auto& n : unnamed)
        w.put(n, answers::errFile());
    w.put(mdfe, answers::errFile());
    w.put("a-uninfe-alt-con.err", answers::errFile());
    w.put("b-uninfe-alt-con.err", answers::errFile());

    const std::string retorno = w.retorno(), erro = w.erro();  // the head office's

    w.frm.Timer1Timer();

    std::vector<std::string> inErro = named;
    inErro.insert(inErro.end(), unnamed.begin(), unnamed.end());
    std::sort(inErro.begin(), inErro.end(), platform::fileNameLess);
    EXPECT_EQ(files(erro), inErro);
    EXPECT_EQ(files(retorno), (std::vector<std::string>{"b-uninfe-alt-con.err", mdfe}));
    EXPECT_EQ(w.frm.iSolicitacaoInconsistente, 6);  // two receipts, the letter, three others
    EXPECT_EQ(w.frm.iConsultasNFeErro, 1);
    EXPECT_EQ(w.questions(), 6u);
    EXPECT_EQ(w.view.label("lbConsultasComErro"), "1");
    // Counted after the batch-number kind of the head office: shown at the branch's turn.
    EXPECT_EQ(w.view.label("lblSolicitacaoInconsistente"), "6");
}

// An error file of a named kind that arrives after that kind's turn waits for it in the next
// run, to be counted where it belongs; the last step does not take it.
TEST(KindErros, NamedErrorFileArrivingLateWaitsForItsOwnKind)
{
    KindWorld w;
    const std::string retorno = w.retorno(), erro = w.erro();
    const std::string late = "NFe" + kKey + "-nfe.err";
    w.put("000000000000420-rec.err", answers::errFile());
    w.inst.world.dialogs.onShow = [&](const ShownMessage&) {
        if (!Installation::exists(erro + late))
            Installation::writeFile(retorno + late, answers::errFile());
    };

    w.frm.Timer1Timer();
    EXPECT_EQ(files(retorno), std::vector<std::string>{late});
    EXPECT_EQ(w.frm.iSolicitacaoInconsistente, 1);

    w.frm.Timer1Timer();
    EXPECT_TRUE(files(retorno).empty());
    EXPECT_EQ(files(erro), (std::vector<std::string>{"000000000000420-rec.err", late}));
    EXPECT_EQ(w.frm.iSolicitacaoInconsistente, 2);
}
