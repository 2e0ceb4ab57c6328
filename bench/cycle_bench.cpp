// Cost of the processing cycle's frame:
//  - an idle cycle over N emitting companies with empty folders, per company;
//  - the list frame over 1,000 and 10,000 files in one Retorno folder (orphan receipts,
//    each moved to Erro and followed by a re-read), and how the cost scales.
// Pauses never happen in these paths; dialogs and the clock are the tests' stand-ins.
//
//   cycle_bench [companies=50] [cycles=20]
#include "support/CycleRig.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double idleCycle(int companies, int cycles)
{
    CycleRig rig;
    for (int i = 0; i < companies; ++i) {
        const std::string cnpj = std::to_string(90000000000000LL + i);
        rig.inst.db.exec("insert into cad_pessoa (id_pessoa, no_cnpj_cpf, nm_pesquisa, ct_empresa, "
                         "st_emitente_nfe) values (" +
                         std::to_string(1000 + i) + ", '" + cnpj + "', 'BENCH', 'S', 'S')");
        QDir().mkpath(QString::fromStdString(rig.inst.folder(cnpj, "Retorno")));
    }
    rig.frm.Timer1Timer();  // warm up: folders created
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < cycles; ++c)
        rig.frm.Timer1Timer();
    const double total = seconds(std::chrono::steady_clock::now() - start);
    return total / cycles / (companies + 2);
}

double listFrame(int files)
{
    CycleRig rig;
    for (int i = 0; i < files; ++i)
        Installation::writeFile(rig.retorno() + "NFe" + std::to_string(100000 + i) + "-rec.xml", "x");
    const auto start = std::chrono::steady_clock::now();
    rig.frm.Timer1Timer();
    const double total = seconds(std::chrono::steady_clock::now() - start);
    if (rig.frm.iSolicitacaoInconsistente != files)
        std::fprintf(stderr, "expected %d files handled, got %d\n", files, rig.frm.iSolicitacaoInconsistente);
    return total;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int companies = argc > 1 ? std::stoi(argv[1]) : 50;
    const int cycles = argc > 2 ? std::stoi(argv[2]) : 20;

    std::printf("idle cycle: %.3f ms per company (%d companies, %d cycles)\n",
                idleCycle(companies, cycles) * 1000, companies + 2, cycles);
    const double small = listFrame(1000);
    const double large = listFrame(10000);
    std::printf("list frame: 1,000 files %.3f s (%.3f ms/file); 10,000 files %.3f s (%.3f ms/file)\n", small,
                small, large, large / 10);
    std::printf("list frame scaling 10,000 / 1,000: %.1fx (linear would be 10x)\n", large / small);
    return 0;
}
