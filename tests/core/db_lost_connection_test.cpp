// A Firebird server that goes away under the monitor: killed, stopped, restarted, its
// database or the monitor's attachment shut down. Each against a server of the test's own
// (never the one the other tests share), with the texts and codes the client really gives.
#include "db/Firebird.h"
#include "support/CycleRig.h"
#include "support/OwnFirebirdServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using db::EIBInterBaseError;

constexpr const char* kDelete = "delete from mon$attachments where mon$attachment_id <> current_connection";

// The error a call throws, if any.
std::optional<EIBInterBaseError> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EIBInterBaseError& e) {
        return e;
    }
    return std::nullopt;
}

struct Way {
    const char* name;
    std::function<bool(OwnFirebirdServer&, TestDatabase&)> happen;
    const char* firstText;   // what the first call after it says
    const char* secondText;  // a later call on the same connection (null: the first text again, or this)
};

const Way kWays[] = {
    {"server killed", [](OwnFirebirdServer& s, TestDatabase&) { return s.kill() && s.start(); },
     "Error reading data from the connection.", "Error writing data to the connection."},
    {"server stopped", [](OwnFirebirdServer& s, TestDatabase&) { return s.stop() && s.start(); },
     "Error reading data from the connection.", "Error writing data to the connection."},
    {"server restarted", [](OwnFirebirdServer& s, TestDatabase&) { return s.restart(); },
     "Error reading data from the connection.", "Error writing data to the connection."},
    {"database shut down",
     [](OwnFirebirdServer& s, TestDatabase& d) {
         return s.shutDownDatabase(d.connectionString()) && s.bringOnline(d.connectionString());
     },
     "connection shutdown", nullptr},
    {"attachment deleted",
     [](OwnFirebirdServer&, TestDatabase& d) {
         d.exec(kDelete);
         return true;
     },
     "connection shutdown", nullptr},
};

class LostConnection : public ::testing::Test {
protected:
    void startServer(int port)
    {
        const std::string reason = OwnFirebirdServer::unavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
        server.emplace(port);
        ASSERT_TRUE(server->start()) << "own Firebird server on port " << port;
    }
    std::optional<OwnFirebirdServer> server;
};

TEST_F(LostConnection, EveryWayTheConnectionGoesIsToldByItsCodes)
{
    startServer(3062);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        TestDatabase database(DbForm::Server, "erp-schema.sql", server->address());
        db::Connection connection;
        connection.setConnectionString(database.connectionString());
        connection.open();
        db::Transaction transaction(connection);
        db::Query query(connection, transaction);
        const auto select = [&] {
            query.setSql("select count(*) from cad_pessoa");
            query.open();
        };
        select();  // the transaction is running

        // Errors of a live connection are not lost connections.
        const auto unknownTable = failureOf([&] {
            query.setSql("select * from tabela_ausente");
            query.open();
        });
        ASSERT_TRUE(unknownTable);
        EXPECT_FALSE(unknownTable->connectionLost()) << unknownTable->what();
        select();

        ASSERT_TRUE(way.happen(*server, database));
        const auto first = failureOf(select);
        const auto second = failureOf(select);
        const auto commit = failureOf([&] { transaction.commit(); });
        ASSERT_TRUE(first && second && commit);
        EXPECT_EQ(std::string(first->what()), way.firstText);
        const std::string later = way.secondText ? way.secondText : "Error writing data to the connection.";
        EXPECT_TRUE(second->what() == later ||
                    (!way.secondText && second->what() == std::string(way.firstText)))
            << second->what();
        for (const auto* e : {&*first, &*second, &*commit}) {
            EXPECT_TRUE(e->connectionLost()) << e->what();
            EXPECT_TRUE(connectionLost(*e));
        }
        connection.close();  // never throws, even on a broken connection
        EXPECT_FALSE(connection.connected());
        connection.open();  // the server is back
        select();
        connection.close();
    }

    // A server that is not there at all.
    ASSERT_TRUE(server->stop());
    db::Connection connection;
    connection.setConnectionString(server->address() + ":/tmp/ausente.fdb");
    const auto refused = failureOf([&] { connection.open(); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(
        std::string(refused->what()).rfind("Unable to complete network request to host \"127.0.0.1\".", 0),
        0u)
        << refused->what();
    EXPECT_TRUE(refused->connectionLost());
}

// The cycle ends the program after its message for every lost connection. Before, a text
// other than the three it looks for ("Error writing data to the connection." once a first
// failure was logged by the pending-warnings timer, "connection shutdown" after a database
// shutdown) left the monitor in the tray with every timer stopped, doing nothing.
TEST_F(LostConnection, TheCycleEndsTheProgramWhateverTheClientsText)
{
    startServer(3063);
    struct Case {
        const char* name;
        std::function<void(CycleRig&, OwnFirebirdServer&)> happen;
        const char* text;  // the error the cycle meets
    };
    const Case cases[] = {
        {"server restarted", [](CycleRig&, OwnFirebirdServer& s) { ASSERT_TRUE(s.restart()); },
         "Error reading data from the connection."},
        {"server restarted, the pending warnings met it first",
         [](CycleRig& rig, OwnFirebirdServer& s) {
             ASSERT_TRUE(s.restart());
             rig.frm.timerMsgTimer();  // logs its error and waits for its next hour
         },
         "Error writing data to the connection."},
        {"database shut down",
         [](CycleRig& rig, OwnFirebirdServer& s) {
             ASSERT_TRUE(s.shutDownDatabase(rig.inst.db.connectionString()));
             ASSERT_TRUE(s.bringOnline(rig.inst.db.connectionString()));
         },
         "connection shutdown"},
        {"attachment deleted by an administrator",
         [](CycleRig& rig, OwnFirebirdServer&) { rig.inst.db.exec(kDelete); }, "connection shutdown"},
    };
    // One case at a time: an assertion ends its case, not the whole table.
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        CycleRig rig(DbForm::Server, "erp-schema.sql", server->address());
        std::vector<std::string> logged;
        rig.frm.errorLogger = [&](const std::exception& e) { logged.push_back(e.what()); };
        rig.frm.Timer1Timer();
        ASSERT_TRUE(rig.frm.Timer1.isActive());
        ASSERT_TRUE(logged.empty());
        rig.frm.TimerContigencia.start();

        c.happen(rig, *server);
        rig.frm.Timer1Timer();

        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back(), c.text);
        const auto& shown = rig.inst.world.dialogs.shown;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, std::string("O sistema será finalizado. Erro: ") + c.text);
        EXPECT_EQ(shown[0].title, "Aviso do Sistema");
        EXPECT_EQ(shown[0].icon, MsgIcon::Error);
        EXPECT_EQ(rig.inst.world.app.quitRequests, 1);
        EXPECT_FALSE(rig.frm.Timer1.isActive());
        EXPECT_FALSE(rig.frm.TimerContigencia.isActive());
        EXPECT_FALSE(rig.frm.IBD_Banco.connected());
    };
    for (const Case& c : cases)
        check(c);
}

}  // namespace
