// Cost of the processing cycle's frame, as rows of the benchmark table:
//  - an idle cycle over N emitting companies with empty folders, per company: time and the
//    file-system calls the program counted;
//  - draining 1,000 and 10,000 files from one Retorno folder (orphan receipts, each moved
//    to Erro and followed by a re-read), and how the cost scales;
//  - resident memory after many idle cycles against after 100.
// Pauses never happen in these paths; dialogs and the clock are the tests' stand-ins.
//
//   cycle_bench [companies=20] [cycles=20] [large drain=10000] [memory cycles=10000]
#include "platform/FileSystemCalls.h"
#include "support/CycleRig.h"
#include "support/ProcessFigures.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void addCompanies(CycleRig& rig, int companies)
{
    for (int i = 0; i < companies; ++i) {
        const std::string cnpj = std::to_string(90000000000000LL + i);
        rig.inst.db.exec("insert into cad_pessoa (id_pessoa, no_cnpj_cpf, nm_pesquisa, ct_empresa, "
                         "st_emitente_nfe) values (" +
                         std::to_string(1000 + i) + ", '" + cnpj + "', 'BENCH', 'S', 'S')");
        QDir().mkpath(QString::fromStdString(rig.inst.folder(cnpj, "Retorno")));
    }
}

void idleCycle(int companies, int cycles)
{
    CycleRig rig;  // two emitting companies of its own
    addCompanies(rig, companies - 2);
    rig.frm.Timer1Timer();  // warm up: folders created, listed and watched
    const auto callsBefore = platform::FileSystemCalls::snapshot();
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < cycles; ++c)
        rig.frm.Timer1Timer();
    const double total = seconds(std::chrono::steady_clock::now() - start);
    const auto calls = platform::FileSystemCalls::snapshot() - callsBefore;
    // The cycle's own calls, whatever the companies (the ERP's flag file, the folder root):
    // measured alone, with no emitting company, and told apart.
    CycleRig frameRig;
    frameRig.inst.db.exec("update cad_pessoa set st_emitente_nfe = 'N'");
    frameRig.frm.Timer1Timer();
    const auto frameBefore = platform::FileSystemCalls::snapshot();
    for (int c = 0; c < cycles; ++c)
        frameRig.frm.Timer1Timer();
    const auto frame = platform::FileSystemCalls::snapshot() - frameBefore;
    std::printf("| cycle frame, no company: file-system calls per cycle | %.1f | | |\n",
                double(frame.total()) / cycles);
    const auto company = calls - frame;
    const double per = double(cycles) * companies;
    std::printf("| idle cycle per company (%d companies, %d cycles): time | %.3f ms | | |\n", companies,
                cycles, 1000 * total / per);
    std::printf("| idle cycle per company: file-system calls (frame apart) | %.1f | 10 (ceiling) | %.2f |\n",
                company.total() / per, company.total() / per / 10);
    std::printf(
        "| ... of which listings / stats / opens / watch setups (watch reads, apart) | %.1f / %.1f / %.1f / "
        "%.1f (%.1f) | | |\n",
        company.listings / per, company.stats / per, company.opens / per, company.watchSetups / per,
        company.watchReads / per);
}

double drain(int files)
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

// A window that shows the labels and keeps nothing: the tests' recording view keeps every
// write, which is the test's memory, not the program's.
class ForgetfulView : public MainView {
public:
    void setLabelText(std::string_view, const std::string&) override {}
    void showMainWindow() override {}
    void hideMainWindow() override {}
    void setTrayIconVisible(bool) override {}
};

void memory(int cycles)
{
    CycleRig rig;
    ForgetfulView view;
    rig.frm.setView(&view);
    double after100 = 0;
    for (int c = 1; c <= cycles; ++c) {
        rig.frm.Timer1Timer();
        if (c == 100)
            after100 = residentMb();
    }
    const double afterAll = residentMb();
    std::printf("| resident memory after %d idle cycles against after 100 | %.1f MB | %.1f MB | %.2f |\n",
                cycles, afterAll, after100, afterAll / after100);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int companies = argc > 1 ? std::stoi(argv[1]) : 20;
    const int cycles = argc > 2 ? std::stoi(argv[2]) : 20;
    const int large = argc > 3 ? std::stoi(argv[3]) : 10000;
    const int memoryCycles = argc > 4 ? std::stoi(argv[4]) : 10000;

    idleCycle(companies, cycles);
    const int small = large / 10;
    const double smallTime = drain(small);
    const double largeTime = drain(large);
    std::printf("| draining %d answers from one Retorno | %.3f s (%.3f ms/file) | | |\n", small, smallTime,
                1000 * smallTime / small);
    std::printf(
        "| draining %d answers from one Retorno, against %d (linear: 10x) | %.3f s (%.3f ms/file) | %.3f s | "
        "%.1fx |\n",
        large, small, largeTime, 1000 * largeTime / large, smallTime, largeTime / smallTime);
    memory(memoryCycles);
    return 0;
}
