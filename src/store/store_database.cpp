/*
 * Opens the store's two database connections in a fixed order. ConectarBanco makes the main data
 * module, fills its connection from the settings file and opens it, then AtivarDB copies that
 * connection's database, port, password and host onto the framework module's connection and opens
 * its queries. A failure of the main connection is logged, shown as an alert and kept as a reason,
 * with a flag for faults in the settings file. A failure of the framework connection is only
 * logged.
 */
#include "store/store_database.h"

#include <stdexcept>

#include "common/messages_pt.h"
#include "store/exchange_queries.h"
#include "store/settings.h"

namespace monitor {
StoreDatabase::StoreDatabase(std::filesystem::path programDir, ErrorLog& log, Notices& notices)
    : programDir_(std::move(programDir)), log_(log), notices_(notices) {}

StoreDatabase::~StoreDatabase() = default;

void StoreDatabase::CriaDM() noexcept {
    // A module that already exists is kept, so every later connection attempt reuses it.
    if (dm1_) return;
    try {
        dm1_ = std::make_unique<TDM1>();
    } catch (const std::exception& e) {
        try {
            log_.GravaLogErro("", "", "CriaDM", e.what(), true);
        } catch (...) {
            // Nothing left to report with; ConectarBanco fails on the missing module.
        }
    }
}

db::Connection& StoreDatabase::DBPostgres() {
    // dmConexao_ is only made by AtivarDB, so this throws until a connection attempt has reached
    // that step.
    if (!dmConexao_) throw std::runtime_error(messages::kFrameworkConnectionMissing);
    return dmConexao_->DBPostgres;
}

bool StoreDatabase::ConectarBanco() {
    CriaDM();
    notices_.ExibeCarregando(false);
    notices_.MensagemCarregando("Conectando ao banco de dados...");
    // The settings are read before the try, so a failure can be described against the same values
    // that were tried.
    const DatabaseSettings settings = ReadDatabaseSettings(SettingsFile());
    // Cleared so that a successful attempt reports no reason left over from an earlier failure.
    failureReason_.clear();
    configurationError_ = false;
    try {
        if (!dm1_) throw std::runtime_error(messages::kMainModuleNotCreated);
        db::Connection& conn = dm1_->ZConnection1;
        // Closing first lets a later call reconnect with settings that changed in the file.
        conn.Close();
        conn.Params().host = settings.host;
        conn.Params().password = settings.senha;
        conn.Params().user = settings.login;
        conn.Params().database = settings.nome;
        conn.Params().port = ParsePort(settings.porta);
        conn.Open();

        // AtivarDB catches its own failures, except a log that cannot be written, so a framework
        // failure still lets this connection succeed.
        AtivarDB(0);
        EnsureLogTimeIndex(conn);

        dm1_->TabEmitente.Open();
        dm1_->QConfigScannTech.Open();
        razaoSocial_ = dm1_->TabEmitente.Field("razaosocial").AsString();
        cnpj_ = dm1_->TabEmitente.Field("cnpjcpf").AsString();
        notices_.ExibeCarregando(true);
        return true;
    } catch (const std::exception& e) {
        notices_.ExibeCarregando(true);
        std::string logFailure;
        try {
            log_.GravaLogErro("", "", "ConectarBanco", e.what(), false);
        } catch (const LogWriteError& logError) {
            // Only a log write failure is caught here; any other failure of the log escapes
            // ConectarBanco.
            logFailure = logError.what();
        }
        const ConnectionFailure failure =
            DescribeConnectionFailure(SettingsFile(), settings, e.what());
        failureReason_ = failure.reason;
        configurationError_ = failure.configurationError;
        notices_.ExibeAlerta(std::string(kConnectionFailed) + "\n" + failureReason_,
                             TTipoAlerta::TAPressioneESC);
        // A log that cannot be written must not hide why the monitor ends.
        if (!logFailure.empty()) notices_.ExibeAlerta(logFailure, TTipoAlerta::TAPressioneESC);
        return false;
    }
}

void StoreDatabase::AtivarDB(int codfuncionario) {
    bool opened = false;
    try {
        if (!dmConexao_) dmConexao_ = std::make_unique<TDMConexao>();
        db::Connection& main = dm1_->ZConnection1;
        db::Connection& framework = dmConexao_->DBPostgres;
        framework.Close();
        framework.Params().database = main.Params().database;
        framework.Params().port = main.Params().port;
        framework.Params().password = main.Params().password;
        framework.Params().host = main.Params().host;
        framework.Open();
        // Marks that the connection itself opened, so a later failure is reported as a query
        // failure and not explained as connection settings.
        opened = true;

        dmConexao_->FilterEmployee(codfuncionario);
        dmConexao_->QFuncionarioLogado->Open();
        dmConexao_->QConfiguracao.Open();
        dmConexao_->QConfiguracaoNFCe.Open();
        dmConexao_->TabEmitente.Open();
    } catch (const LogWriteError&) {
        // Rethrown untouched, so a failure to write the log is not fed back into the log.
        throw;
    } catch (const std::exception& e) {
        // What to fix (this connection's user is always postgres), libpq's words beneath.
        const std::string message =
            opened ? messages::WithRawDetail(messages::kDatabaseFailedOther, e.what())
                   : ExplainConnectionError(SettingsFile(), ReadDatabaseSettings(SettingsFile()),
                                            "postgres", e.what());
        log_.GravaLogErro("ConexaoBanco", "", "AtivarDB", message, true);
    }
}

}  // namespace monitor
