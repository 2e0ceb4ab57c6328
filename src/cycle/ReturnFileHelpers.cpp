// Routines of the main window that the kinds of answer file share: the display of the file
// being read, the status catalogue, the line splitting of one-line answers and the offer to
// open a file that went to Erro.
#include "cycle/UnPrincipal.h"

#include "cycle/AnswerFile.h"
#include "cycle/FolderLayout.h"
#include "cycle/TagReading.h"
#include "errors/Errors.h"
#include "platform/Ansi.h"
#include "platform/FileSystem.h"

#include <cstdio>

namespace {

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

// File names and folders are bytes: UTF-8 where the system gives UTF-8, Windows-1252 on
// the installations' Windows.
std::string forDisplay(const std::string& bytes)
{
    return isValidUtf8(bytes) ? bytes : platform::ansiToUtf8(bytes);
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out += to;
    }
    out.append(text, at, std::string::npos);
    text.swap(out);
}

// A file written whole or not at all: any failure raises EInOutError.
class OutputFile {
public:
    explicit OutputFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb"))
    {
        if (file_ == nullptr)
            throw EInOutError("Não foi possível criar o arquivo " + path);
    }
    ~OutputFile()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::string_view bytes)
    {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            throw EInOutError("Erro de gravação no arquivo " + path_);
    }
    void close()
    {
        std::FILE* f = file_;
        file_ = nullptr;
        if (std::fclose(f) != 0)
            throw EInOutError("Erro de gravação no arquivo " + path_);
    }

private:
    std::string path_;
    std::FILE* file_;
};

}  // namespace

void TfrmPrincipal::Pc_MostraArquivoLido(const std::string& name, const std::string& folder)
{
    setLabel("lblNomeArquivo", forDisplay(name));
    setLabel("lblPasta", forDisplay(folder));
}

void TfrmPrincipal::Pc_CadastraStatusRetorno(const std::string& code, const std::string& text)
{
    if (code.empty())
        return;

    db::Query query(IBD_Banco, IBT_Banco);
    query.setSql("  select * from tab_opcao_tabela where id_tabela = 52 and "
                 "trim(cd_opcao_tabela) = trim(?)");
    query.bindText(code);
    query.open();
    if (!query.eof())
        return;

    const std::int64_t key = FcUltimoCodigo("TAB_OPCAO_TABELA", "ID_OPCAO_TABELA");
    // The statement writes the code bare: only a whole number gets that far.
    const std::int64_t number = numberFromAnswer(code, "cStat", std::string());
    query.close();
    query.setSql(" insert into TAB_OPCAO_TABELA (ID_OPCAO_TABELA,DS_OPCAO_TABELA,ID_TABELA, "
                 "CD_OPCAO_TABELA) values (?,?,52,?)");
    query.bindInt(key);
    query.bindText(std::string_view(text).substr(0, 100));
    query.bindInt(number);
    query.execSql();
    IBT_Banco.commitRetaining();
}

std::int64_t TfrmPrincipal::FcUltimoCodigo(const std::string& table, const std::string& field)
{
    db::Query query(IBD_Banco, IBT_Banco);
    query.setSql(" select max(" + field + " ) +1 as codigo from  " + table);
    query.open();
    return query.eof() ? 0 : query.asInt("codigo");
}

void TfrmPrincipal::Pc_QuebraLinhasXml(const std::string& name, const std::string& path, int folderKind)
{
    const std::string temporary = Fc_RetornaPastaUninFe(folderKind, sDiretorioNFe) + name;
    const std::string final = Fc_RetornaPastaUninFe(3, sDiretorioNFe) + name;

    LineReader input(path);
    OutputFile output(temporary);
    while (!input.eof()) {
        input.readLine();
        std::string line = input.current();
        // A closing tag stays on the line of what precedes it; every other tag that
        // directly follows a tag starts a line of its own.
        replaceAll(line, "></", "> </");
        replaceAll(line, "><", ">\r\n<");
        line += "\r\n";
        output.write(line);
    }
    output.close();
    input.close();

    platform::deleteFile(path);
    platform::moveFile(temporary, final, false);
}

void TfrmPrincipal::Pc_arquivosComErro(const std::string& path)
{
    const MsgResult answer = services_.dialogs.messageBox(
        "Ocorreu um erro na geração desta NF-e. Deseja visualizar o arquivo de erro?", "Confirmação",
        MsgIcon::Question, MsgButtons::YesNo);
    if (answer == MsgResult::Yes)
        ComandoExecutar("open", path, 1);
}

void TfrmPrincipal::ComandoExecutar(const std::string& operacao, const std::string& parametro, int showCmd)
{
    services_.shell.execute(operacao, parametro, showCmd);
}
