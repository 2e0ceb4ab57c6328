/*
 * Builds a main window on a fresh seeded installation: the constructor seeds the standard rows,
 * attaches the recording view and opens the window's database connection, so cycle methods can be
 * called at once.
 */
#pragma once
// A main window over a seeded installation, connected and ready to run cycles, without
// going through the startup sequence's messages.
#include "cycle/UnPrincipal.h"
#include "support/Installation.h"

struct CycleRig {
    explicit CycleRig(DbForm form = DbForm::Embedded, const std::string& schema = "erp-schema.sql",
                      const std::string& server = "127.0.0.1")
        : inst(form, schema, server), services(inst.services()), frm(services)
    {
        inst.seedStandard();
        frm.setView(&view);
        frm.IBD_Banco.setConnectionString(inst.db.connectionString());
        frm.IBD_Banco.open();
    }
    std::string retorno(const char* cnpj = kCnpjMatriz) const { return inst.folder(cnpj, "Retorno"); }
    std::string erro(const char* cnpj = kCnpjMatriz) const { return inst.folder(cnpj, "Erro"); }
    std::string ok(const char* cnpj = kCnpjMatriz) const { return inst.folder(cnpj, "Retorno/OK"); }
    std::string envio(const char* cnpj = kCnpjMatriz) const { return inst.folder(cnpj, "Envio"); }

    // Members initialize in declaration order, so inst must precede services, which is taken from
    // it, and services must precede frm.
    Installation inst;
    Services services;
    RecordingView view;
    TfrmPrincipal frm;
};
