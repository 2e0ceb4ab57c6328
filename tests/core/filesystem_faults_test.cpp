// The folders under the monitor failing it: a read-only Retorno, a full OK or Erro, a company
// folder deleted in the middle of a cycle, an answer gone or replaced between the listing and
// the reading, a link pointing outside the installation. The monitor keeps running, the file
// waits or is passed over, logged once at most, and nothing is written for a file that did
// not move. Mounts need root; where the sandbox refuses them the case says so and skips.
#include "kind_answers.h"
#include "support/CycleRig.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string kReceipt = "351000000001303";
const std::string kName = kReceipt + "-pro-rec.xml";

// An authorised protocol for invoice 103, and a decoy invoice no answer names.
struct FaultRig : CycleRig {
    FaultRig()
    {
        frm.errorLogger = [this](const std::exception& e) { logged.push_back(e.what()); };
        inst.db.execStatements({
            "insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (103, 1303)",
            "insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, "
            "id_ambiente_nfe, no_recibo_nfe) values (103, 103, 'NFe" +
                answers::accessKey(1303, 33333333) + "', 33333333, 4, '" + kReceipt + "')",
        });
    }
    static std::string protocolAnswer()
    {
        answers::Protocol p;
        p.chNFe = answers::accessKey(1303, 33333333);
        return answers::retConsReci(kReceipt, "104", {p});
    }
    std::optional<std::string> row(const std::string& column)
    {
        return inst.db.scalar("select " + column + " from mov_nfe where id_nfe = 103");
    }
    bool nothingWritten()
    {
        return !row("cd_st_lote_nfe") && !row("no_protocolo_nfe") && !row("cd_st_nfe") &&
               !row("tx_log_processo");
    }
    void expectRunning()
    {
        EXPECT_TRUE(frm.Timer1.isActive()) << "the monitor keeps running";
        EXPECT_TRUE(frm.IBD_Banco.connected());
        EXPECT_EQ(inst.world.app.quitRequests, 0);
        EXPECT_LE(logged.size(), 1u) << "one log block at most";
    }
    std::vector<std::string> logged;
};

// A mount the test made, undone when it ends (lazily: a file still open inside does not
// keep it).
struct Mount {
    std::string at;
    bool made = false;
    ~Mount()
    {
        if (made)
            ::umount2(at.c_str(), MNT_DETACH);
    }
};

bool bindReadOnly(Mount& m, const std::string& folder)
{
    m.at = folder;
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    m.made = true;
    return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// A 64 KB tmpfs over folder, filled to the last byte.
bool fullTmpfs(Mount& m, const std::string& folder)
{
    m.at = folder;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
        return false;
    m.made = true;
    std::ofstream filler(folder + "filler", std::ios::binary);
    const std::string block(4096, 'f');
    for (int i = 0; i < 64 && filler; ++i)
        filler.write(block.data(), static_cast<std::streamsize>(block.size())), filler.flush();
    filler.close();
    // Tiny files may still fit in what is left of the last page: fill that too.
    for (int i = 0; i < 64; ++i) {
        std::ofstream small(folder + "small" + std::to_string(i), std::ios::binary);
        small << "x";
    }
    return true;
}

TEST(FileSystemFaults, AReadOnlyRetornoLeavesTheAnswerWaitingAndTheInvoiceLoggedOnce)
{
    FaultRig rig;
    Installation::writeFile(rig.retorno() + kName, FaultRig::protocolAnswer());
    Mount m;
    if (!bindReadOnly(m, rig.retorno()))
        GTEST_SKIP() << "a read-only bind mount is refused here (" << std::strerror(errno)
                     << "); as root, chmod would not stop the move";
    for (int run = 0; run < 3; ++run)
        rig.frm.Timer1Timer();
    rig.expectRunning();
    EXPECT_TRUE(Installation::exists(rig.retorno() + kName));
    EXPECT_FALSE(Installation::exists(rig.ok() + kName));
    EXPECT_EQ(rig.frm.iNFeAutorizada, 0) << "nothing counted for a file that did not move";
    EXPECT_TRUE(rig.nothingWritten()) << "no data written for a file that did not move";
}

TEST(FileSystemFaults, AFullOkOrErroLeavesTheAnswerWaiting)
{
    struct Case {
        const char* what;
        const char* folder;  // "ok" or "erro": where the answer would go
        std::string name, bytes;
    };
    const std::string lot = "NFe" + answers::accessKey(1303, 33333333) + "-num-lot.xml";
    std::string garbage(4096, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 131 + 7) % 256);
    const Case cases[] = {
        {"an authorisation to a full OK", "ok", kName, FaultRig::protocolAnswer()},
        {"a damaged batch-number file to a full Erro", "erro", lot, garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultRig rig;
        Installation::writeFile(rig.retorno() + c.name, c.bytes);
        Mount m;
        const std::string target = std::string(c.folder) == "ok" ? rig.ok() : rig.erro();
        if (!fullTmpfs(m, target))
            GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno) << ")";
        for (int run = 0; run < 3; ++run)
            rig.frm.Timer1Timer();
        rig.expectRunning();
        EXPECT_TRUE(Installation::exists(rig.retorno() + c.name));
        EXPECT_FALSE(Installation::exists(target + c.name)) << "no half-copied answer left behind";
        EXPECT_EQ(rig.frm.iNFeAutorizada + rig.frm.iLotesErro, 0)
            << "nothing counted for a file that did not move";
        EXPECT_TRUE(rig.nothingWritten()) << "no data written for a file that did not move";
    }
}

TEST(FileSystemFaults, ACompanyFolderDeletedDuringTheCycleIsPassedOver)
{
    FaultRig rig;
    Installation::writeFile(rig.retorno() + kName, FaultRig::protocolAnswer());
    const std::string company = rig.inst.company(kCnpjMatriz);
    // The events pumped after the protocol listing: a user removes the whole company folder.
    rig.inst.world.app.onProcessEvents = [&] {
        if (rig.frm.FileListBox1.contains(kName) && fs::exists(company))
            fs::remove_all(company);
    };
    rig.frm.Timer1Timer();
    rig.inst.world.app.onProcessEvents = nullptr;
    rig.frm.Timer1Timer();
    rig.expectRunning();
    EXPECT_TRUE(rig.nothingWritten());
    EXPECT_EQ(rig.frm.iNFeAutorizada, 0);
}

// Runs one cycle while, after the listing, the answer is replaced by what replace makes of its
// path; a watchdog unblocks a reader stuck on a pipe so that a hang fails instead of hanging.
void replacedAfterListing(FaultRig& rig, const std::function<void(const std::string&)>& replace)
{
    const std::string path = rig.retorno() + kName;
    bool done = false;
    rig.inst.world.app.onProcessEvents = [&] {
        if (!done && rig.frm.FileListBox1.contains(kName)) {
            done = true;
            replace(path);
        }
    };
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!finished) {
            ADD_FAILURE() << "the cycle hung on the replaced answer";
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    rig.frm.Timer1Timer();
    finished = true;
    watchdog.join();
    rig.inst.world.app.onProcessEvents = nullptr;
}

TEST(FileSystemFaults, AnAnswerGoneOrReplacedBetweenListingAndReadingWaitsOrIsPassedOver)
{
    QTemporaryDir outside;
    const std::string outsideFile = outside.path().toStdString() + "/elsewhere.xml";
    struct Case {
        const char* what;
        std::function<void(const std::string&)> replace;
    };
    const Case cases[] = {
        {"removed", [](const std::string& p) { fs::remove(p); }},
        {"cut short (UniNFe writing it again)",
         [](const std::string& p) { Installation::writeFile(p, FaultRig::protocolAnswer().substr(0, 200)); }},
        {"a folder in its place",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         }},
        {"a pipe in its place",
         [](const std::string& p) {
             fs::remove(p);
             ::mkfifo(p.c_str(), 0600);
         }},
        {"a link to a file outside in its place",
         [&](const std::string& p) {
             fs::remove(p);
             fs::create_symlink(outsideFile, p);
         }},
    };
    int tried = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation::writeFile(outsideFile, FaultRig::protocolAnswer());
        FaultRig rig;
        Installation::writeFile(rig.retorno() + kName, FaultRig::protocolAnswer());
        replacedAfterListing(rig, c.replace);
        rig.frm.Timer1Timer();
        rig.expectRunning();
        EXPECT_TRUE(rig.nothingWritten()) << "no data written for a file that did not move";
        EXPECT_EQ(rig.frm.iNFeAutorizada, 0);
        EXPECT_EQ(Installation::readFile(outsideFile), FaultRig::protocolAnswer())
            << "the target is untouched";
        ++tried;
    }
    RecordProperty("replacements_tried", tried);
}

TEST(FileSystemFaults, ALinkInRetornoPointingOutsideIsNeverFollowed)
{
    QTemporaryDir outside;
    const std::string dir = outside.path().toStdString() + "/";
    Installation::writeFile(dir + "answer.xml", FaultRig::protocolAnswer());
    ::mkfifo((dir + "pipe").c_str(), 0600);
    struct Case {
        const char* what;
        std::string target;
    };
    const Case cases[] = {
        {"an authorisation outside", dir + "answer.xml"},
        {"a pipe outside", dir + "pipe"},
        {"an endless device", "/dev/zero"},
        {"a folder outside", dir},
        {"nothing", dir + "missing.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultRig rig;
        const std::string link = rig.retorno() + kName;
        fs::create_symlink(c.target, link);
        replacedAfterListing(rig, [](const std::string&) {});
        rig.frm.Timer1Timer();
        rig.expectRunning();
        EXPECT_TRUE(rig.nothingWritten()) << "what the link points at is not read";
        EXPECT_EQ(Installation::readFile(dir + "answer.xml"), FaultRig::protocolAnswer());
        // Wherever the link is now, it is still a link: moved as one, never copied through.
        for (const std::string& where : {rig.retorno(), rig.ok(), rig.erro()})
            if (fs::exists(fs::symlink_status(where + kName))) {
                EXPECT_TRUE(fs::is_symlink(fs::symlink_status(where + kName))) << where;
            }
    }
}

}  // namespace
