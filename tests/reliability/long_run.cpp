// The long run: thousands of processing cycles over a living installation, and what the
// process holds measured as it goes. The ERP's part is played here (invoices, cancellations,
// correction letters, voidings and situation queries: the rows and the request files in
// Envio); UniNFe's stand-in (tools/uninfe-standin.py) takes the requests and answers into
// Retorno as UniNFe would. The kinds' pauses are scaled down through the sleeper, enough for
// the stand-in to answer a batch's receipt while the batch waits for it.
//
// Every few hundred cycles a row of the table: resident memory, open file descriptors,
// inotify watches, Firebird's oldest active and next transaction, the error log's size, and
// how many answers have been handled. At the end: memory after the warm-up against the last
// sample within a small tolerance, descriptors and watches unchanged, the oldest active
// transaction advancing from sample to sample, the error log not grown. No timing is judged.
//
//   reliability_long_run [--cycles 10000] [--sample-every 500] [--warmup 1000]
//                        [--form embedded|server] [--seed S] [--invoice-every 10]
#include "QuietMonitor.h"

#include "db/Firebird.h"
#include "platform/AtomicFile.h"
#include "support/Installation.h"
#include "support/ProcessFigures.h"

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    long cycles = 10000;
    long sampleEvery = 500;
    long warmup = 1000;
    DbForm form = DbForm::Embedded;
    unsigned long seed = std::random_device{}();
    long invoiceEvery = 10;
};

long openDescriptors()
{
    long n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

long inotifyWatches()
{
    long n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream info(entry.path());
        std::string line;
        while (std::getline(info, line))
            if (line.rfind("inotify wd:", 0) == 0)
                ++n;
    }
    return n;
}

long countFiles(const std::string& folder)
{
    long n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            ++n;
    return n;
}

std::string padded(long long value, int width)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
    return buffer;
}

// The ERP: invoices of both emitting companies, now and then an event about an earlier
// one. Its rows go through a connection of its own, each emission committed at once.
class Erp {
public:
    Erp(const Installation& inst, unsigned long seed) : inst_(inst), random_(seed)
    {
        connection_.setConnectionString(inst.db.connectionString());
        connection_.open();
    }
    ~Erp() { connection_.close(); }

    long invoices = 0, events = 0;

    void emitInvoice()
    {
        const char* cnpj = invoices % 2 ? kCnpjFilial : kCnpjMatriz;
        const long id = ++invoices;
        const long long nNF = 1000 + id, cNF = 20000000 + id;
        const std::string key =
            "352612" + std::string(cnpj) + "55001" + padded(nNF, 9) + "1" + padded(cNF, 8) + "0";
        run({"insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (" + std::to_string(id) +
                 ", " + std::to_string(nNF) + ")",
             "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
             "id_ambiente_nfe) values (" +
                 std::to_string(id) + ", " + std::to_string(id) + ", 'NFe" + key + "', " +
                 std::to_string(cNF) + ", 4)"});
        drop(cnpj, "NFe" + key + "-nfe.xml", "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>");
        keys_.push_back({cnpj, key, id});
        if (id % 3 == 0 && keys_.size() > 10)
            emitEvent();
    }

private:
    struct Sent {
        const char* cnpj;
        std::string key;
        long id;
    };

    // An event about an invoice sent a while ago (UniNFe has answered it by now, most likely).
    void emitEvent()
    {
        const Sent& s = keys_[keys_.size() - 1 - std::uniform_int_distribution<std::size_t>(5, 10)(random_)];
        switch (events++ % 4) {
        case 0: drop(s.cnpj, s.key + "-env-canc.xml", "<envEvento/>"); break;
        case 1: {
            const long letter = ++letters_;
            run({"insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial) values (" +
                 std::to_string(letter) + ", " + std::to_string(s.id) + ", " +
                 std::to_string(letter % 20 + 1) + ")"});
            drop(s.cnpj, s.key + "-" + padded(letter % 20 + 1, 2) + "-env-cce.xml", "<envEvento/>");
            break;
        }
        case 2: {
            const long voiding = ++voidings_;
            const std::string id = "3526" + std::string(s.cnpj) + "55001" + padded(500000 + 20 * voiding, 9) +
                                   padded(500009 + 20 * voiding, 9);
            run({"insert into mov_nfe_inutil (id_nfe_inutil, cd_identificador) values (" +
                 std::to_string(voiding) + ", '" + id + "')"});
            drop(s.cnpj, id + "-ped-inu.xml", "<inutNFe/>");
            break;
        }
        default: drop(s.cnpj, s.key + "-ped-sit.xml", "<consSitNFe/>");
        }
    }

    void run(const std::vector<std::string>& statements)
    {
        db::Transaction transaction(connection_);
        db::Query query(connection_, transaction);
        for (const auto& sql : statements) {
            query.setSql(sql);
            query.execSql();
        }
        transaction.commit();
    }

    // A request appears whole in Envio, as the ERP's do.
    void drop(const char* cnpj, const std::string& name, const std::string& body)
    {
        platform::writeFileAtomically(inst_.folder(cnpj, "Envio") + name, body);
    }

    const Installation& inst_;
    db::Connection connection_;
    std::mt19937 random_;
    std::vector<Sent> keys_;
    long letters_ = 0, voidings_ = 0;
};

struct Sample {
    long cycle;
    double rssMb;
    long fds, watches;
    long long oldestActive, nextTransaction;
    long errorLogBytes;
    long answersHandled, waiting;
};

// Firebird's oldest active and next transaction, through a short attachment of its own.
std::pair<long long, long long> transactions(const std::string& connectionString)
{
    db::Connection connection;
    connection.setConnectionString(connectionString);
    connection.open();
    std::pair<long long, long long> out;
    {
        db::Transaction transaction(connection);
        db::Query q(connection, transaction);
        q.setSql("select mon$oldest_active, mon$next_transaction from mon$database");
        q.open();
        out = {std::stoll(q.asString(std::size_t{0})), std::stoll(q.asString(std::size_t{1}))};
        q.close();
        transaction.commit();
    }
    connection.close();
    return out;
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--cycles")
            o.cycles = std::stol(value);
        else if (arg == "--sample-every")
            o.sampleEvery = std::stol(value);
        else if (arg == "--warmup")
            o.warmup = std::stol(value);
        else if (arg == "--form")
            o.form = value == "server" ? DbForm::Server : DbForm::Embedded;
        else if (arg == "--seed")
            o.seed = std::stoul(value);
        else if (arg == "--invoice-every")
            o.invoiceEvery = std::stol(value);
        else
            throw std::runtime_error("unknown option " + arg);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parse(argc, argv);
    if (options.form == DbForm::Server && !TestDatabase::serverAvailable()) {
        std::printf("long run (server): MONITOR_FB_SERVER not set, skipped\n");
        return 77;
    }
    std::printf("long run (%s): %ld cycles, seed %lu\n",
                options.form == DbForm::Server ? "server" : "embedded", options.cycles, options.seed);

    Installation inst(options.form);
    inst.seedStandard();
    const std::string errorLog = inst.base + "/Monitor/tavlinMonitorDanfe.log";
    // 5 s pauses become 100 ms: a batch waits up to 700 ms for its receipt, more than the
    // stand-in takes to write it.
    quiet::Monitor monitor(inst.exePath, inst.db.connectionString(), 50);
    Erp erp(inst, options.seed);

    QProcess uninfe;
    uninfe.setProcessChannelMode(QProcess::ForwardedChannels);
    uninfe.start("python3", {RELIABILITY_UNINFE_STANDIN, QString::fromStdString(inst.nfeRoot), "--delay",
                             "0.1", "--seed", QString::number(options.seed)});
    if (!uninfe.waitForStarted(30000)) {
        std::fprintf(stderr, "UniNFe's stand-in did not start\n");
        return 1;
    }

    const auto handled = [&] {
        long n = 0;
        for (const char* cnpj : {kCnpjMatriz, kCnpjFilial})
            n += countFiles(inst.folder(cnpj, "Retorno/OK")) + countFiles(inst.folder(cnpj, "Erro"));
        return n;
    };
    const auto waiting = [&] {
        long n = 0;
        for (const char* cnpj : {kCnpjMatriz, kCnpjFilial})
            n += countFiles(inst.folder(cnpj, "Retorno"));
        return n;
    };
    std::vector<Sample> samples;
    const auto sample = [&](long cycle) {
        const auto [oldest, next] = transactions(inst.db.connectionString());
        std::error_code ec;
        const auto logSize = fs::exists(errorLog, ec) ? static_cast<long>(fs::file_size(errorLog, ec)) : 0L;
        samples.push_back({cycle, residentMb(), openDescriptors(), inotifyWatches(), oldest, next, logSize,
                           handled(), waiting()});
        const Sample& s = samples.back();
        std::printf("| %6ld | %7.1f | %4ld | %4ld | %9lld | %9lld | %6ld | %7ld | %5ld |\n", s.cycle, s.rssMb,
                    s.fds, s.watches, s.oldestActive, s.nextTransaction, s.errorLogBytes, s.answersHandled,
                    s.waiting);
        std::fflush(stdout);
    };

    std::printf("| cycle  | RSS MB  | fds  | inotify | oldest active | next tx | error log B | answers "
                "handled | in Retorno |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (long cycle = 1; cycle <= options.cycles; ++cycle) {
        if (cycle % options.invoiceEvery == 0)
            erp.emitInvoice();
        monitor.frm.Timer1Timer();
        if (!monitor.frm.Timer1.isActive() || monitor.app.quit) {
            std::fprintf(stderr, "the cycle failed or asked to quit at cycle %ld\n", cycle);
            return 1;
        }
        if (cycle == 1 || cycle % options.sampleEvery == 0)
            sample(cycle);
        // The timer's interval, shortened: UniNFe's stand-in works meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    uninfe.terminate();
    uninfe.waitForFinished(10000);

    std::vector<std::string> faults;
    const Sample* baseline = nullptr;
    for (const Sample& s : samples)
        if (!baseline && s.cycle >= options.warmup)
            baseline = &s;
    const Sample& last = samples.back();
    if (!baseline || baseline == &last) {
        faults.push_back("too few cycles for a warm-up of " + std::to_string(options.warmup));
    } else {
        // Memory: after the warm-up, within 5 % or 3 MB of the last sample.
        if (!kUnderAddressSanitizer && last.rssMb > baseline->rssMb + std::max(3.0, baseline->rssMb * 0.05))
            faults.push_back("resident memory grew from " + std::to_string(baseline->rssMb) +
                             " MB at cycle " + std::to_string(baseline->cycle) + " to " +
                             std::to_string(last.rssMb) + " MB");
        if (last.fds != baseline->fds)
            faults.push_back("open file descriptors went from " + std::to_string(baseline->fds) + " to " +
                             std::to_string(last.fds));
        if (last.watches != baseline->watches)
            faults.push_back("inotify watches went from " + std::to_string(baseline->watches) + " to " +
                             std::to_string(last.watches));
    }
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i].oldestActive <= samples[i - 1].oldestActive)
            faults.push_back("the oldest active transaction did not advance between cycles " +
                             std::to_string(samples[i - 1].cycle) + " and " +
                             std::to_string(samples[i].cycle));
        if (samples[i].errorLogBytes != samples.front().errorLogBytes)
            faults.push_back("the error log grew to " + std::to_string(samples[i].errorLogBytes) +
                             " bytes by cycle " + std::to_string(samples[i].cycle));
    }
    if (last.answersHandled < erp.invoices)
        faults.push_back("only " + std::to_string(last.answersHandled) + " answers handled for " +
                         std::to_string(erp.invoices) + " invoices: the stand-in did not keep pace");
    if (samples.back().errorLogBytes > 0)
        std::printf("error log:\n%s\n", Installation::readFile(errorLog).c_str());

    std::printf("long run: %ld cycles, %ld invoices and %ld events sent, %ld answers handled, %ld questions "
                "answered, %ld pauses; %zu faults\n",
                options.cycles, erp.invoices, erp.events, last.answersHandled, monitor.dialogs.questions,
                monitor.sleeper.pauses, faults.size());
    for (const auto& f : faults)
        std::fprintf(stderr, "FAULT: %s\n", f.c_str());
    return faults.empty() ? 0 : 1;
}
