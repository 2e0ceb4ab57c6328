#pragma once
// The kinds of answer file the cycle hands files to. Each takes the full path of one file
// in the company's Retorno folder and must leave it moved out of Retorno (or deleted), or
// throw: an EArquivoRetorno or a lock conflict leaves the file for the next run, any other
// error takes the cycle's failure path.
#include <string>

class TfrmPrincipal;

using KindHandler = void (*)(TfrmPrincipal& frm, const std::string& path);

// Batch-number files: "NFe" + access key + "-num-lot.xml", with the batch's receipt.
void Pc_ProcessaNumeroLote(TfrmPrincipal& frm, const std::string& path);
// Protocol files: "-pro-rec.xml".
void Pc_ProcessaProtocolo(TfrmPrincipal& frm, const std::string& path);
// Cancellation answers: "-canc.xml" ("<key>-ret-env-canc.xml").
void Pc_ProcessaCancelamento(TfrmPrincipal& frm, const std::string& path);
// Situation answers: "<key>-sit.xml". Counts each answer it handles in
// frm.answersHandledInPass: its pass ends early (see the cycle's table).
void Pc_ProcessaSituacao(TfrmPrincipal& frm, const std::string& path);
