#include "upload/sale_upload.h"

#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "common/date_time.h"
#include "common/text.h"
#include "db/query.h"
#include "store/exchange_types.h"
#include "store/sale_statuses.h"
#include "upload/upload_pass.h"
#include "upload/venda_document.h"

// One sale, top to bottom: the pending pass's entry (SendPendingSale), the decision
// (ProcessaVenda), the movement document (EnviarVenda), the post and, in one round trip, the
// exchange's log row and the sale's flag. The flags are written by QDadosVenda's update and the
// two marks by their own statements, all in scanntech/scanntech_queries.cpp.

namespace monitor::upload {
namespace {

using scanntech::TDMScanntech;

constexpr const char* kCurrency = "986";  // Brazilian real (ISO 4217)

/** What a caller of SendSaleAndFlag has just read, within the same operation and with no request
 *  prepared since: those reads are not made again. */
struct AlreadyRead {
    bool settingsRow = false;  // QConfig_Scanntech (a row that could not be read is read again)
    bool saleRows = false;     // QVendas, QPagamento and QProdutos, opened by SaleReads
};

// In the order they come below.
void ProcessSaleAlreadyRead(scanntech::ScanntechModule& module, TDMScanntech& dm, int codvenda,
                            AlreadyRead read);
std::vector<db::Together> SaleReads(TDMScanntech& dm, int codvenda);
bool SendSaleAndFlag(TDMScanntech& dm, const Clock& clock, int codvenda, bool cancelacion,
                     AlreadyRead read, std::string_view flag = {});
TDateTime SaleMoment(const db::Query& vendas, const Clock& clock);
void AddPayments(TVenda& venda, db::Query& pagamento);
void AddLines(TVenda& venda, db::Query& produtos);
std::string RequestBody(const TVenda& venda);
bool PostMovement(TDMScanntech& dm, int codvenda, const std::string& body,
                  scanntech::SettingsRow settings, std::string_view flag);
bool LogAndFlag(TDMScanntech& dm, int codvenda, std::string_view flag);
void SetFlag(db::Query& dadosVenda, std::string_view flag);
bool NothingToSend(TDMScanntech& dm, std::string_view flag);
void ExecForSale(db::Query& query, int codvenda);

}  // namespace

// ---- One pending sale and the decision ----

void SendPendingSale(scanntech::ScanntechModule& module, int codvenda) {
    TDMScanntech& dm = module.DM();  // as MarcaVendaScanntech, this needs the module made
    const db::Value sale = db::Value::Integer(codvenda);
    for (db::Query* query :
         {&dm.QMarcaVendaScanntech, &dm.QMarcaVendaNaoEnviada, &dm.QDadosVenda}) {
        query->SetParam("codvenda", sale);
    }
    // The two marks, ProcessaVenda's first reads (the settings row, the sale's row) and what
    // EnviarVenda reads of the sale, in one round trip. They run as one transaction, so a
    // failure among them leaves nothing done: the three routines then run on their own, and
    // the failure comes from the statement it belongs to, after the statements before it have
    // taken effect, or not at all when the sale's rows were not needed.
    std::vector<db::Together> statements = {
        db::Together::Exec(dm.QMarcaVendaScanntech), db::Together::Exec(dm.QMarcaVendaNaoEnviada),
        db::Together::Open(dm.QConfig_Scanntech), db::Together::Open(dm.QDadosVenda)};
    for (const db::Together& s : SaleReads(dm, codvenda)) statements.push_back(s);
    try {
        db::RunTogether(statements);
    } catch (const db::SessionLostError&) {
        throw;  // the session broke, and the statement that ran into it fails as ever
    } catch (const db::ConnectFailedError&) {
        throw;  // nothing ran: the database is out of reach
    } catch (const db::DatabaseError&) {
        MarcaVendaScanntech(module, codvenda);
        MarcaVendaNaoEnviada(module, codvenda);
        ProcessaVenda(module, codvenda);
        return;
    }
    ProcessSaleAlreadyRead(module, dm, codvenda, {.settingsRow = true, .saleRows = true});
}

void ProcessaVenda(scanntech::ScanntechModule& module, int codvenda) {
    module.CriaDMScanntech();
    TDMScanntech& dm = module.DM();
    // The creation swallows a failed reading of the settings; read them again so that the
    // failure is reported instead of taken for an empty row.
    if (!dm.QConfig_Scanntech.Active()) dm.RecarregaConfiguracao();
    if (dm.Setting("urlbase").empty()) return;  // nothing is read, sent or marked

    db::Query& dadosVenda = dm.QDadosVenda;
    dadosVenda.Close();
    dadosVenda.SetParam("codvenda", db::Value::Integer(codvenda));
    dadosVenda.Open();
    ProcessSaleAlreadyRead(module, dm, codvenda, {.settingsRow = true});
}

namespace {

// ProcessaVenda once the settings row and the sale's row (and perhaps the rows EnviarVenda
// reads) have just been read.
void ProcessSaleAlreadyRead(scanntech::ScanntechModule& module, TDMScanntech& dm, int codvenda,
                            AlreadyRead read) {
    if (dm.Setting("urlbase").empty()) return;  // the service is not set up
    db::Query& dadosVenda = dm.QDadosVenda;

    if (!dadosVenda.Field("scanntech_promocaoativa").AsBoolean()) {
        const TDateTime scopeStart = dm.QConfig_Scanntech.Field("dataenviartudo").AsDateTime();
        if (scopeStart > module.LocalClock().Now()) return;  // not in scope before that day
        MarcaVendaScanntech(module, codvenda);
    }

    // What was read at the start of this call serves the first request; a later one (the
    // cancellation) reads again. An accepted upload has set its flag through QDadosVenda.
    const auto send = [&](bool cancelacion, std::string_view flag) {
        return SendSaleAndFlag(dm, module.LocalClock(), codvenda, cancelacion,
                               std::exchange(read, AlreadyRead{}), flag);
    };
    const std::string status = dadosVenda.Field("status").AsString();
    const bool sent = dadosVenda.Field("scanntech_enviado").AsBoolean();
    if (IsValidSaleStatus(status) && !sent) {
        send(false, "scanntech_enviado");
    }
    if (IsCancelledSaleStatus(status)) {
        // The cancellation goes only after the sale itself was accepted, now or before.
        const bool saleSent = sent || send(false, "scanntech_enviado");
        if (saleSent) send(true, "scanntech_cancelamento");
    }
}

}  // namespace

// ---- The movement document ----

bool EnviarVenda(scanntech::ScanntechModule& module, int codvenda, bool cancelacion) {
    // The settings row just reread serves the request too (unless it could not be read).
    module.CriaDMScanntech();
    return SendSaleAndFlag(module.DM(), module.LocalClock(), codvenda, cancelacion,
                           {.settingsRow = true});
}

namespace {

std::vector<db::Together> SaleReads(TDMScanntech& dm, int codvenda) {
    // The sale, its payments and its lines are read in one round trip: all three take the
    // sale's code, and the decisions below only look at what came back.
    const db::Value sale = db::Value::Integer(codvenda);
    for (db::Query* query : {&dm.QVendas, &dm.QPagamento, &dm.QProdutos}) {
        query->SetParam("codvenda", sale);
    }
    return {db::Together::Open(dm.QVendas), db::Together::Open(dm.QPagamento),
            db::Together::Open(dm.QProdutos)};
}

// EnviarVenda on a module already made sure of, and the sale's flag. With `flag` (a flag column
// of QDadosVenda, whose current row is the sale), a true result has also set that flag: in the
// round trip that stores the exchange's log row when the service accepted the movement, on its
// own when there was nothing to send. A flag that cannot be stored raises the database's error
// after the exchange was logged.
bool SendSaleAndFlag(TDMScanntech& dm, const Clock& clock, int codvenda, bool cancelacion,
                     AlreadyRead read, std::string_view flag) {
    if (!read.saleRows) db::RunTogether(SaleReads(dm, codvenda));
    if (dm.QVendas.IsEmpty()) return NothingToSend(dm, flag);  // no line left to send

    TVenda venda;
    venda.Fecha = SaleMoment(dm.QVendas, clock);
    const std::string numero = std::to_string(dm.QVendas.Field("numeronf").AsInteger());
    venda.Numero = cancelacion ? "-" + numero : numero;
    venda.DescuentoTotal = dm.QVendas.Field("desconto").AsDouble();
    venda.RecargoTotal = dm.QVendas.Field("acrescimo").AsDouble();
    venda.CodigoMoneda = kCurrency;
    venda.Cotizacion = 1;
    venda.Total = dm.QVendas.Field("valortotalnf").AsDouble();
    venda.Cancelacion = cancelacion;
    venda.DocumentoCliente = dm.QVendas.Field("cnpjcpf").AsString();
    venda.CodigoCanalVenta = 1;

    if (dm.QPagamento.IsEmpty()) return NothingToSend(dm, flag);
    AddPayments(venda, dm.QPagamento);

    if (dm.QProdutos.IsEmpty()) return NothingToSend(dm, flag);
    AddLines(venda, dm.QProdutos);

    return PostMovement(
        dm, codvenda, RequestBody(venda),
        read.settingsRow ? scanntech::SettingsRow::JustReread : scanntech::SettingsRow::Reread,
        flag);
}

// The space and every control character below it, NUL included: what a bar code column may
// hold without holding a code.
constexpr std::string_view kSpaceAndControls{
    "\0\1\2\3\4\5\6\7\10\11\12\13\14\15\16\17\20\21\22\23\24\25\26\27\30\31\32\33\34\35\36\37 ",
    33};

std::string TwoDigits(int value) {
    return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// "h:n" or "h:n:s", blanks allowed around every part, as the point-of-sale's time masks leave
// them ("9:55 :59" from a char(5) holding "9:55").
std::int64_t TimeOfDayMs(const std::string& text) {
    const auto fail = [&text]() -> SaleTimeError {
        return SaleTimeError("'" + text + "' is not a valid time");
    };
    std::size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < text.size() && text[pos] == ' ') ++pos;
    };
    const auto number = [&](int limit) {
        skipBlanks();
        const std::size_t start = pos;
        int value = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) &&
               pos - start < 4) {
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        if (pos == start || value >= limit) throw fail();
        return value;
    };
    const auto separator = [&] {
        skipBlanks();
        if (pos >= text.size() || text[pos] != ':') return false;
        ++pos;
        return true;
    };
    const int hours = number(24);
    if (!separator()) throw fail();
    const int minutes = number(60);
    const int seconds = separator() ? number(60) : 0;
    skipBlanks();
    if (pos != text.size()) throw fail();
    return hours * kMsPerHour + minutes * kMsPerMinute + seconds * kMsPerSecond;
}

// The sale's wall-clock moment: its date (day zero when missing) at the completed time.
TDateTime SaleMoment(const db::Query& vendas, const Clock& clock) {
    const TDateTime day = DateOf(vendas.Field("datasaida").AsDateTime());
    const std::string time = CompletaHora(vendas.Field("horasaida").AsString(), clock);
    return FromMilliseconds(ToMilliseconds(day) + TimeOfDayMs(time));
}

}  // namespace

std::string CompletaHora(const std::string& horasaida, const Clock& clock) {
    // A char(5) column keeps an empty time as five blanks.
    if (Trim(horasaida, " ").empty() || horasaida == "  :  :  " || horasaida == "  :  ") {
        const DateTimeParts now = DecodeDateTime(clock.Now());
        return TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
    }
    if (horasaida.size() == 5) return horasaida + ":59";
    return horasaida;
}

namespace {

std::int32_t PaymentTypeCode(const std::string& nomepagamentonfce) {
    struct PaymentType {
        std::string_view name;
        std::int32_t code;
    };
    static constexpr PaymentType kPaymentTypes[] = {
        {"Dinheiro", 9},
        {"Cheque", 11},
        {"Cart\u00e3o de Cr\u00e9dito", 10},
        {"Cart\u00e3o de D\u00e9bito", 13},
        {"Vale Alimenta\u00e7\u00e3o", 12},
        {"Vale Refei\u00e7\u00e3o", 12},
        {"Vale Presente", 12},
        {"Vale Combust\u00edvel", 12},
    };
    for (const PaymentType& t : kPaymentTypes) {
        if (t.name == nomepagamentonfce) return t.code;
    }
    return 9;  // cash for any other form
}

void AddPayments(TVenda& venda, db::Query& pagamento) {
    for (; !pagamento.Eof(); pagamento.Next()) {
        TPagos& pago = venda.Pagos().Add();
        pago.CodigoTipoPago = PaymentTypeCode(pagamento.Field("nomepagamentonfce").AsString());
        pago.CodigoMoneda = kCurrency;
        pago.Importe = pagamento.Field("valorpago").AsDouble();
        pago.Cotizacion = 1;
    }
}

void AddLines(TVenda& venda, db::Query& produtos) {
    for (; !produtos.Eof(); produtos.Next()) {
        TProduto& line = venda.Detalles().Add();
        const std::string codproduto = std::to_string(produtos.Field("codproduto").AsInteger());
        const std::string codigobarra = produtos.Field("codigobarra").AsString();
        line.CodigoArticulo = codproduto;
        line.CodigoBarras = Trim(codigobarra, kSpaceAndControls).empty() ? codproduto : codigobarra;
        line.DescripcionArticulo = produtos.Field("descricao").AsString();
        line.Cantidad = produtos.Field("quantidade").AsDouble();
        line.ImporteUnitario = produtos.Field("valorunitario").AsDouble();
        line.Importe = produtos.Field("valortotal").AsDouble();
        line.Descuento = produtos.Field("desconto").AsDouble();
        line.Recargo = produtos.Field("acrescimo").AsDouble();
    }
}

// The service reads empty texts as null and the sale's time as local time at UTC-3. The text is
// JSON, hence ASCII.
std::string RequestBody(const TVenda& venda) {
    return venda.MovementBody();
}

// ---- The post, the exchange log and the flag ----

// Posts the body and logs the exchange. A refusal or an exchange that got no answer is an
// answer of its own (false); any other failure is logged and raised again. With `flag`, an
// accepted movement also sets that flag of the sale, in the round trip that stores the log row.
bool PostMovement(TDMScanntech& dm, int codvenda, const std::string& body,
                  scanntech::SettingsRow settings, std::string_view flag) {
    bool accepted = false;
    bool flagged = false;
    try {
        // A failure before the request goes out must not be logged with the previous
        // exchange's answer and resource.
        dm.RESTRequest1.ResetToDefaults();
        dm.RESTResponse1.ResetToDefaults();
        dm.PreparaEnvioVenda(dm.QVendas.Field("numerocaixa").AsString(), body, settings);
        try {
            dm.Execute();
        } catch (const std::exception&) {
            // The response holds the 5xx status, or 0 when no answer came.
        }
        accepted = dm.RESTResponse1.StatusCode() == 200;
        if (accepted && !flag.empty()) {
            flagged = LogAndFlag(dm, codvenda, flag);
        } else {
            dm.GravaLog(exchange_type::kSale, codvenda);
        }
    } catch (const std::exception& e) {
        const std::string message = e.what();
        try {
            dm.GravaLog(exchange_type::kSale, codvenda);
        } catch (...) {
            // The original failure is the one to report.
        }
        // A database gone keeps its kind: it is no failure of this sale's, and ends the pass.
        if (!FailureOfItsOwn(e)) throw;
        throw SaleUploadError(message);
    }
    // Set on its own, after the log row, the flag fails as a database error of the sale.
    if (accepted && !flag.empty() && !flagged) SetFlag(dm.QDadosVenda, flag);
    // The sale stays pending; the pass ends here, as every other sale would be refused too,
    // and its failure says why.
    try {
        dm.ThrowIfCredentialsRefused();
    } catch (const scanntech::CredentialsRefused& e) {
        throw SaleCredentialsRefused(e.what());
    }
    // So with a redirect that was not followed (a login page, a moved service): every sale
    // would meet it, and the error log names where it led.
    const auto& failure = dm.LastFailure();
    if (failure && failure->kind == http::FailureKind::RedirectRefused) {
        throw SaleRedirectRefused(failure->reason);
    }
    return accepted;
}

// The exchange's log row and the sale's flag in one round trip and one transaction; true when
// both are stored. When the transaction fails nothing of it stays: the log row is then stored on
// its own (a failure there is the log's) and false says that the flag is still to be set.
bool LogAndFlag(TDMScanntech& dm, int codvenda, std::string_view flag) {
    dm.BuildLogRow(exchange_type::kSale, codvenda);
    db::Query& dadosVenda = dm.QDadosVenda;
    dadosVenda.Edit();
    dadosVenda.SetField(flag, db::Value::Boolean(true));
    try {
        db::RunTogether({db::Together::Apply(dm.TabLog), db::Together::Apply(dadosVenda)});
        return true;
    } catch (const db::SessionLostError&) {
        dadosVenda.Cancel();
        throw;  // the log's failure: logged once more and raised
    } catch (const db::DatabaseError&) {
        dadosVenda.Cancel();
        dm.TabLog.Apply();
        return false;
    }
}

// Edit, set, apply at once: only the flag changed here is written.
void SetFlag(db::Query& dadosVenda, std::string_view flag) {
    dadosVenda.Edit();
    dadosVenda.SetField(flag, db::Value::Boolean(true));
    dadosVenda.Apply();
}

// Nothing to send counts as accepted.
bool NothingToSend(TDMScanntech& dm, std::string_view flag) {
    if (!flag.empty()) SetFlag(dm.QDadosVenda, flag);
    return true;
}

}  // namespace

// ---- The two marks ----

void MarcaVendaScanntech(scanntech::ScanntechModule& module, int codvenda) {
    ExecForSale(module.DM().QMarcaVendaScanntech, codvenda);
}

void MarcaVendaNaoEnviada(scanntech::ScanntechModule& module, int codvenda) {
    ExecForSale(module.DM().QMarcaVendaNaoEnviada, codvenda);
}

namespace {

void ExecForSale(db::Query& query, int codvenda) {
    query.Close();
    query.SetParam("codvenda", db::Value::Integer(codvenda));
    query.ExecSQL();
}

}  // namespace

}  // namespace monitor::upload
