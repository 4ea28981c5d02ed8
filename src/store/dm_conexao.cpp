/*
 * Sets up the framework's data module on the single connection DBPostgres: three fixed selections,
 * the user and application name set on the connection, and QFuncionarioLogado, whose definition
 * funcionarioDef_ owns. FilterEmployee replaces that query and its definition as a pair, so the
 * query is always rebuilt from the definition that is current at that moment.
 */
#include "store/dm_conexao.h"

#include <string>

namespace monitor {
namespace {

// The framework selects the logged-in employee by user name and password; the monitor has no
// logged-in user and replaces that whole condition by the employee's code.
const std::string kFuncionarioSelect = "select codfuncionario, nome, usuario from funcionario";
// Only the constructor appends this condition; FilterEmployee drops it and appends its own.
const std::string kFuncionarioWhere = " where usuario = :usuario and senha = :senha";

const db::QueryDef kQConfiguracao{
    "QConfiguracao",
    db::SqlText(R"(select c.codconfiguracao, c.descricao, c2.codconfiguracao2
    from configuracao c
    left join configuracao2 c2 on c2.codconfiguracao = c.codconfiguracao)"),
    {},
    {}};

const db::QueryDef kQConfiguracaoNFCe{
    "QConfiguracaoNFCe",
    db::SqlText("select codconfiguracaonfce, ambiente, serie from configuracaonfce"),
    {},
    {}};

const db::QueryDef kTabEmitente{
    "TabEmitente",
    db::SqlText(R"(select e.codemitente, e.razaosocial, e.cnpjcpf, e.nomefantasia,
        ci.nome as cidade, ci.uf, r.descricao as regimetributario
    from emitente e
    left join cidade ci on ci.codcidade = e.codcidade
    left join regimetributario r on r.codregimetributario = e.codregimetributario)"),
    {},
    {}};

}  // namespace

// QFuncionarioLogado is built in the body because funcionarioDef_ is declared last and so is built
// only after every other member in the list.
TDMConexao::TDMConexao()
    : QConfiguracao(DBPostgres, kQConfiguracao),
      QConfiguracaoNFCe(DBPostgres, kQConfiguracaoNFCe),
      TabEmitente(DBPostgres, kTabEmitente),
      funcionarioDef_(std::make_unique<db::QueryDef>(db::QueryDef{
          "QFuncionarioLogado", db::SqlText(kFuncionarioSelect + kFuncionarioWhere), {}, {}})) {
    QFuncionarioLogado = std::make_unique<db::Query>(DBPostgres, *funcionarioDef_);
    DBPostgres.Params().user = kUser;
    DBPostgres.Params().applicationName = kApplicationName;
}

// The code goes into the SQL as text through std::to_string, so the query has no parameters: 7
// gives "... from funcionario where codfuncionario = 7".
void TDMConexao::FilterEmployee(int codfuncionario) {
    // Released first, so the old query is gone before the definition it was built from is
    // destroyed on the next line.
    QFuncionarioLogado.reset();
    funcionarioDef_ = std::make_unique<db::QueryDef>(
        db::QueryDef{"QFuncionarioLogado",
                     db::SqlText(kFuncionarioSelect +
                                 " where codfuncionario = " + std::to_string(codfuncionario)),
                     {},
                     {}});
    QFuncionarioLogado = std::make_unique<db::Query>(DBPostgres, *funcionarioDef_);
}

}  // namespace monitor
