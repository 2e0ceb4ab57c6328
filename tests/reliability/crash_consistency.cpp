// Crash consistency: the processing cycle killed (SIGKILL) at random moments while it drains
// a few hundred answers of every kind, many times over, and the installation checked after
// every kill, before the next start:
//   a) every answer in Retorno/OK or Erro has its effect committed (the columns of its row
//      hold what it says, its log lines are in its invoice's log) and sits where it belongs;
//   b) an answer still in Retorno has no effect in the database, except at most one turn:
//      the answer in hand when the process was killed, whose commit happened before its
//      move (a batch-number file and its receipt are one turn). Answers found that way by an
//      earlier kill and still waiting are known and not counted again;
//   c) no file under a name the monitor or UniNFe reads is half-written: every answer, in
//      whichever folder, is whole (as UniNFe wrote it, or its line-broken rewrite), every
//      receipt query in Envio or Retorno/OK is whole; the monitor's temporary files may
//      remain but no mask of the cycle matches them;
//   d) nothing is lost: every answer exists exactly once across Retorno, Retorno/OK and Erro.
// Then the cycle runs to the end without a kill and every answer must be where it belongs
// with its effect committed; an invoice's log holds its lines once each, repeated only where
// a kill found its answer in hand (that answer is handled again from the start).
//
// The cycle runs in a worker process (reliability_cycle_worker) that runs cycles only: the
// program's startup deletes what it finds in Retorno, which would leave nothing to check.
//
//   reliability_crash_consistency [--form embedded|server] [--kills N (120)] [--seed S] [--per-kind K]
//                                 [--max-delay-ms MS]
#include "AnswerManifest.h"

#include "cycle/UnPrincipal.h"
#include "db/Firebird.h"
#include "platform/FileSystem.h"
#include "support/Installation.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using reliability::ManifestAnswer;

namespace {

struct Options {
    DbForm form = DbForm::Embedded;
    int kills = 120;
    unsigned long seed = std::random_device{}();
    int perKind = 12;
    int maxDelayMs = 300;
};

// table -> key -> column -> value
using Rows = std::map<std::string, std::map<std::string, std::map<std::string, std::string>>>;

std::string trimmedRight(std::string s)
{
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Attaches, reads every column any answer writes, and detaches: the embedded engine of the
// worker takes the file for itself once it runs.
Rows readRows(const std::string& connectionString, const reliability::Manifest& manifest,
              long& duplicateStatuses)
{
    Rows rows;
    db::Connection connection;
    connection.setConnectionString(connectionString);
    connection.open();
    {
        db::Transaction transaction(connection);
        db::Query q(connection, transaction);
        for (const auto& [table, columns] : manifest.columns()) {
            std::string sql = "select ";
            for (std::size_t c = 0; c < columns.size(); ++c)
                sql += (c ? ", " : "") + columns[c];
            q.setSql(sql + " from " + table);
            q.open();
            for (; !q.eof(); q.next()) {
                auto& row = rows[table][trimmedRight(q.asString(std::size_t{0}))];
                for (std::size_t c = 1; c < columns.size(); ++c)
                    row[columns[c]] = q.isNull(c) ? "<null>" : trimmedRight(q.asString(c));
            }
            q.close();
        }
        q.setSql("select count(*) - count(distinct trim(cd_opcao_tabela)) from tab_opcao_tabela where "
                 "id_tabela = 52");
        q.open();
        duplicateStatuses = std::stol(q.asString(std::size_t{0}));
        q.close();
        transaction.commit();
    }
    connection.close();
    return rows;
}

std::vector<std::string> logLines(const std::string& log)
{
    std::vector<std::string> lines;
    if (log == "<null>" || log.empty())
        return lines;
    std::size_t at = 0;
    for (std::size_t cut; (cut = log.find('\r', at)) != std::string::npos; at = cut + 1)
        lines.push_back(log.substr(at, cut - at));
    lines.push_back(log.substr(at));
    return lines;
}

std::vector<std::string> withoutRepeats(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& l : lines)
        if (seen.insert(l).second)
            out.push_back(l);
    return out;
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    return names;
}

const char* const kCycleMasks[] = {"*-nfe.err*", "NFe*-num-lot.xml*",  "*-pro-rec.xml*", "*-canc.xml*",
                                   "*-inu.xml*", "*-ret-env-cce.xml*", "*-nfe-ret.xml*", "*-pro-rec.err*",
                                   "*-rec.err*", "*-cce.err*",         "*-sit.err*",     "*-sit.xml*",
                                   "*.err",      "*-rec.xml*",         "*-ped-rec.xml*", "*.xml"};

bool isMonitorTemporary(const std::string& name)
{
    if (!platform::matchesMask(name, ".tavlin-monitor-*.tmp"))
        return false;
    for (const char* mask : kCycleMasks)
        if (platform::matchesMask(name, mask))
            return false;
    return true;
}

class Checker {
public:
    Checker(const Installation& inst, const reliability::Manifest& manifest)
        : inst_(inst), manifest_(manifest)
    {
    }

    std::vector<std::string> failures;
    std::set<std::string> inHandTurns;  // turns found in hand by a kill, over the whole run
    int killsWithATurnInHand = 0;
    std::size_t leftInRetorno = 0;
    // Answers that ended in the folder their manifest allows after a kill found them in hand.
    std::map<std::string, int> endedElsewhere;
    std::set<std::string> temporaries;  // the monitor's temporary files a kill left behind

    // After a kill (final == false) or after the run to the end.
    void check(const std::string& when, bool final)
    {
        // The manifest grows between kills.
        queries_.clear();
        answersOfInvoice_.clear();
        for (const ManifestAnswer& a : manifest_.answers) {
            if (!a.query.empty())
                queries_.insert(a.query);
            if (a.logInvoice)
                answersOfInvoice_[a.logInvoice].push_back(&a);
        }
        long duplicateStatuses = 0;
        const Rows rows = readRows(inst_.db.connectionString(), manifest_, duplicateStatuses);
        if (duplicateStatuses != 0)
            fail(when, "a status code is registered more than once in the catalogue");

        const std::string retorno = inst_.folder(kCnpjMatriz, "Retorno"),
                          ok = inst_.folder(kCnpjMatriz, "Retorno/OK"),
                          erro = inst_.folder(kCnpjMatriz, "Erro"),
                          envio = inst_.folder(kCnpjMatriz, "Envio");
        const std::map<std::string, std::set<std::string>> folders = {{"Retorno", filesIn(retorno)},
                                                                      {"OK", filesIn(ok)},
                                                                      {"Erro", filesIn(erro)},
                                                                      {"Envio", filesIn(envio)}};
        const std::map<std::string, std::string> paths = {
            {"Retorno", retorno}, {"OK", ok}, {"Erro", erro}, {"Envio", envio}};

        // c) every file of the folders: an answer whole, a receipt query whole, or a
        // temporary file no mask takes; nothing else.
        std::set<std::string> answerNames;
        for (const ManifestAnswer& a : manifest_.answers)
            answerNames.insert(a.name);
        for (const auto& [folder, names] : folders)
            for (const std::string& name : names) {
                const std::string where = folder + "/" + name;
                if (answerNames.count(name) && folder != "Envio")
                    continue;  // checked with its answer below
                if (queries_.count(where)) {
                    const std::string text = Installation::readFile(paths.at(folder) + name);
                    if (text.rfind("<?xml", 0) != 0 || text.size() < 14 ||
                        text.compare(text.size() - 14, 14, "</consReciNFe>") != 0)
                        fail(when, "the receipt query " + where + " is not whole: " + text);
                } else if (isMonitorTemporary(name)) {
                    temporaries.insert(where);
                } else {
                    fail(when, "an unexpected file " + where);
                }
            }

        std::set<std::string> newInHand;
        std::size_t inRetorno = 0;
        std::map<std::string, std::string> whereIs;
        for (const ManifestAnswer& a : manifest_.answers) {
            std::vector<std::string> found;
            for (const char* folder : {"Retorno", "OK", "Erro"})
                if (folders.at(folder).count(a.name))
                    found.push_back(folder);
            // d) exactly once.
            if (found.size() != 1) {
                fail(when, a.name + " (" + a.kind + ") is in " + std::to_string(found.size()) +
                               " of Retorno, Retorno/OK and Erro");
                continue;
            }
            const std::string& folder = found.front();
            whereIs[a.name] = folder;
            const std::string text = Installation::readFile(paths.at(folder) + a.name);
            if (reliability::asWritten(text) != reliability::asWritten(a.bytes))
                fail(when, folder + "/" + a.name + " is not whole (" + std::to_string(text.size()) + " of " +
                               std::to_string(a.bytes.size()) + " bytes)");

            const bool committed = effectCommitted(a, rows);
            if (folder == "Retorno") {
                ++inRetorno;
                // b) no effect for an answer still in Retorno, but for the turn in hand.
                if (final)
                    fail(when, a.name + " (" + a.kind + ") is still in Retorno after the run to the end");
                else if (effectPresent(a, rows) && !inHandTurns.count(a.turn))
                    newInHand.insert(a.turn);
                continue;
            }
            // a) its effect committed, and where it belongs.
            if (!committed)
                fail(when, folder + "/" + a.name + " (" + a.kind +
                               ") has left Retorno without its effect committed: " + a.check() +
                               describe(a, rows));
            const bool elsewhereAllowed = inHandTurns.count(a.turn) && folder == a.endsAfterKillInHand;
            if (final && folder != a.ends && elsewhereAllowed)
                ++endedElsewhere[a.kind];
            if (folder != a.ends && !elsewhereAllowed)
                fail(when, a.name + " (" + a.kind + ") is in " + folder + ", it belongs in " + a.ends);
        }
        if (newInHand.size() > 1) {
            std::string names;
            for (const auto& t : newInHand)
                names += " " + t;
            fail(when,
                 "more than one answer still in Retorno has its effect in the database; only the one in "
                 "hand when the process was killed, committed before its move, may:" +
                     names);
        }
        if (!newInHand.empty())
            ++killsWithATurnInHand;
        inHandTurns.insert(newInHand.begin(), newInHand.end());
        leftInRetorno = inRetorno;

        // The logs: every line of an answer once (repeated only when a kill found one of the
        // invoice's answers in hand and it was handled again).
        if (final) {
            for (const auto& [invoice, expected] : manifest_.logs) {
                const auto row = rows.find("mov_nfe");
                const std::string log = row->second.at(std::to_string(invoice)).at("tx_log_processo");
                const std::vector<std::string> lines = logLines(log);
                bool handledAgain = false;
                for (const ManifestAnswer* a : answersOfInvoice_[invoice])
                    handledAgain = handledAgain || inHandTurns.count(a->turn);
                if ((handledAgain ? withoutRepeats(lines) : lines) != expected)
                    fail(when, "the log of invoice " + std::to_string(invoice) +
                                   " is not its answers' lines" +
                                   (handledAgain ? " (with repeats dropped)" : "") + ": " + log);
            }
            for (const std::string& query : queries_) {
                const std::string folder = query.substr(0, query.find('/'));
                if (!folders.at(folder).count(query.substr(query.find('/') + 1)))
                    fail(when, "the receipt query " + query + " was never written");
            }
        }
    }

private:
    static const std::string& value(const Rows& rows, const reliability::ColumnEffect& c)
    {
        static const std::string none = "<no row>";
        const auto table = rows.find(c.table);
        if (table == rows.end())
            return none;
        const auto row = table->second.find(c.key);
        return row == table->second.end() ? none : row->second.at(c.column);
    }

    std::vector<std::string> logOf(const Rows& rows, int invoice) const
    {
        const auto& table = rows.at("mov_nfe");
        const auto row = table.find(std::to_string(invoice));
        return row == table.end() ? std::vector<std::string>{} : logLines(row->second.at("tx_log_processo"));
    }

    bool effectCommitted(const ManifestAnswer& a, const Rows& rows) const
    {
        for (const auto& c : a.columns)
            if (value(rows, c) != c.committed)
                return false;
        const auto log = logOf(rows, a.logInvoice);
        for (const auto& line : a.logLines)
            if (!contains(log, line))
                return false;
        return true;
    }

    bool effectPresent(const ManifestAnswer& a, const Rows& rows) const
    {
        for (const auto& c : a.columns)
            if (value(rows, c) != c.before)
                return true;
        const auto log = logOf(rows, a.logInvoice);
        for (const auto& line : a.logLines)
            if (contains(log, line))
                return true;
        return false;
    }

    static std::string describe(const ManifestAnswer& a, const Rows& rows)
    {
        std::string out;
        for (const auto& c : a.columns)
            out += "; " + c.column + " = " + value(rows, c) + " (expected " + c.committed + ")";
        for (const auto& line : a.logLines)
            out += "; log line \"" + line + "\"";
        return out;
    }

    void fail(const std::string& when, const std::string& what)
    {
        if (!reported_.insert(what).second)
            return;  // still so since an earlier kill
        failures.push_back(when + ": " + what);
        std::fprintf(stderr, "FAULT %s: %s\n", when.c_str(), what.c_str());
    }

    const Installation& inst_;
    const reliability::Manifest& manifest_;
    std::set<std::string> queries_;
    std::map<int, std::vector<const ManifestAnswer*>> answersOfInvoice_;
    std::set<std::string> reported_;
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--form")
            o.form = value == "server" ? DbForm::Server : DbForm::Embedded;
        else if (arg == "--kills")
            o.kills = std::stoi(value);
        else if (arg == "--seed")
            o.seed = std::stoul(value);
        else if (arg == "--per-kind")
            o.perKind = std::stoi(value);
        else if (arg == "--max-delay-ms")
            o.maxDelayMs = std::stoi(value);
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
    // Firebird 3's engines share their lock and trace memory in one folder per machine
    // (/tmp/firebird). A process killed while it holds the trace memory's mutex leaves it
    // locked for good (the mutex is not robust), and every Firebird process of the machine,
    // server clients included, then hangs. Each worker gets a lock folder of its own, as
    // does this process: a kill can only leave behind a folder nobody uses again.
    QTemporaryDir lockFolders;
    const QString ownLocks = lockFolders.filePath("checks");
    qputenv("FIREBIRD_LOCK", QFile::encodeName(ownLocks));
    const char* formName = options.form == DbForm::Server ? "server" : "embedded";
    if (options.form == DbForm::Server && !TestDatabase::serverAvailable()) {
        std::printf("crash consistency (server): MONITOR_FB_SERVER not set, skipped\n");
        return 77;
    }
    std::printf("crash consistency (%s): seed %lu, %d kills, %d answers of each kind\n", formName,
                options.seed, options.kills, options.perKind);
    std::fflush(stdout);

    Installation inst(options.form);
    inst.seedStandard();
    reliability::ManifestBuilder builder;
    const reliability::Manifest& manifest = builder.manifest();
    // Answers arrive in waves, as UniNFe leaves them: a new wave whenever Retorno runs low,
    // so that kills keep landing while answers are handled. Rows and files are put in place
    // while no worker runs.
    std::size_t seeded = 0, written = 0;
    const auto addWave = [&] {
        builder.addRounds(options.perKind);
        inst.db.execStatements(std::vector<std::string>(manifest.seed.begin() + seeded, manifest.seed.end()));
        seeded = manifest.seed.size();
        for (; written < manifest.answers.size(); ++written)
            Installation::writeFile(inst.folder(kCnpjMatriz, "Retorno") + manifest.answers[written].name,
                                    manifest.answers[written].bytes);
    };
    addWave();
    int waves = 1;

    Checker checker(inst, manifest);
    std::mt19937 random(options.seed);
    const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    const auto between = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
    const QStringList arguments = {QString::fromStdString(inst.exePath),
                                   QString::fromStdString(inst.db.connectionString())};

    int killsDuringDrain = 0;
    std::size_t checked = 0;
    int starts = 0;
    const auto workerEnvironment = [&] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FIREBIRD_LOCK", lockFolders.filePath("worker-" + QString::number(++starts)));
        return environment;
    };
    for (int kill = 1; kill <= options.kills; ++kill) {
        if (kill > 1 && checker.leftInRetorno < manifest.answers.size() / waves / 4) {
            addWave();
            ++waves;
        }
        QProcess worker;
        worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        worker.setProcessEnvironment(workerEnvironment());
        worker.start(RELIABILITY_WORKER, arguments);
        if (!worker.waitForStarted(30000)) {
            std::fprintf(stderr, "the worker did not start\n");
            return 1;
        }
        // Now and then while it starts and attaches; else once it is attached: at once,
        // within a few milliseconds, or anywhere in the next few hundred.
        int delay = 0;
        const char* moment = "attached";
        if (chance(0.1)) {
            moment = "starting";
            delay = between(0, 40);
        } else {
            while (!worker.canReadLine())
                if (!worker.waitForReadyRead(60000)) {
                    std::fprintf(stderr, "the worker never attached\n");
                    return 1;
                }
            // An answer takes about a millisecond: most kills land within the first few dozen.
            const double draw = std::uniform_real_distribution<double>(0, 1)(random);
            delay = draw < 0.3 ? between(0, 5) : draw < 0.8 ? between(0, 60) : between(0, options.maxDelayMs);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (worker.state() != QProcess::Running) {
            std::fprintf(stderr, "the worker ended by itself (status %d) before kill %d\n", worker.exitCode(),
                         kill);
            return 1;
        }
        worker.kill();  // SIGKILL
        worker.waitForFinished(30000);

        const std::size_t before = checker.leftInRetorno + (manifest.answers.size() - checked);
        checked = manifest.answers.size();
        checker.check("after kill " + std::to_string(kill) + " (" + moment + " +" + std::to_string(delay) +
                          " ms)",
                      false);
        if (kill == 1 || checker.leftInRetorno != before)
            ++killsDuringDrain;
        std::printf("kill %2d: %s +%3d ms, %4zu answers still in Retorno\n", kill, moment, delay,
                    checker.leftInRetorno);
        std::fflush(stdout);
    }

    // The run to the end: no kill.
    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.setProcessEnvironment(workerEnvironment());
    worker.start(RELIABILITY_WORKER, arguments + QStringList{"8"});
    if (!worker.waitForFinished(300000) || worker.exitStatus() != QProcess::NormalExit ||
        worker.exitCode() != 0) {
        std::fprintf(stderr, "the run to the end failed\n");
        return 1;
    }
    checker.check("after the run to the end", true);
    const std::string errorLog = Installation::readFile(inst.base + "/Monitor/tavlinMonitorDanfe.log");
    if (!errorLog.empty()) {
        std::fprintf(stderr, "FAULT: the error log has entries:\n%s\n", errorLog.c_str());
        checker.failures.push_back("error log");
    }

    std::printf(
        "crash consistency (%s), seed %lu: %d kills survived (%d while answers were draining, %d with an "
        "answer in hand), %zu answers in %d waves, %zu turns handled again, %zu temporary files left behind; "
        "%zu "
        "faults\n",
        formName, options.seed, options.kills, killsDuringDrain, checker.killsWithATurnInHand,
        manifest.answers.size(), waves, checker.inHandTurns.size(), checker.temporaries.size(),
        checker.failures.size());
    for (const auto& [kind, n] : checker.endedElsewhere)
        std::printf("  %d %s answer(s) found in hand by a kill ended in Erro instead of Retorno/OK\n", n,
                    kind.c_str());
    return checker.failures.empty() ? 0 : 1;
}
