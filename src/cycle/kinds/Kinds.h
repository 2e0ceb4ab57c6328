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
// Number-voiding answers: "<id41>-inu.xml".
void Pc_ProcessaInutilizacao(TfrmPrincipal& frm, const std::string& path);
// Correction-letter answers: "<key>-<seq2>-ret-env-cce.xml".
void Pc_ProcessaCartaCorrecao(TfrmPrincipal& frm, const std::string& path);
// Validation answers: "NFe<key>-nfe-ret.xml".
void Pc_ProcessaRetornoNFe(TfrmPrincipal& frm, const std::string& path);

// Error files, moved to Erro. An error file is handled once its size is the one the file
// list saw when it listed it (UniNFe may still be writing it).
// "-nfe.err": the NF-e itself failed UniNFe's validation.
void Pc_ProcessaErroNFe(TfrmPrincipal& frm, const std::string& path);
// "-pro-rec.err": a receipt query or a batch answered at once failed.
void Pc_ProcessaErroProtocolo(TfrmPrincipal& frm, const std::string& path);
// "-rec.err": a batch failed to be sent.
void Pc_ProcessaErroRecibo(TfrmPrincipal& frm, const std::string& path);
// "-cce.err": a correction letter failed to be sent.
void Pc_ProcessaErroCartaCorrecao(TfrmPrincipal& frm, const std::string& path);
// "-sit.err": a situation query failed; counted, not asked about.
void Pc_ProcessaErroSituacao(TfrmPrincipal& frm, const std::string& path);
// Any other ".err" of an NF-e, after the named kinds: cancellations, voidings, UniNFe's own.
void Pc_ProcessaErroSolicitacao(TfrmPrincipal& frm, const std::string& path);
