-- A small ERP: the parameter row, emission modes, two emitting companies and one that is
-- not, and a few invoices on their way to SEFAZ. @ROOT@ is replaced by the NF-e root.
insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) values (1, 'Normal', 10, '1');
insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) values (2, 'Contingência SVC-AN', 10, '6');
insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) values (3, 'Produção', 11, '1');
insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) values (4, 'Homologação', 11, '2');
insert into tab_parametro (id_parametro, nm_caminho_raiz_nfe, id_forma_emissao_nfe, nm_site_servicos_nfe) values (1, '@ROOT@', 1, 'https://www.nfe.fazenda.gov.br/portal/disponibilidade.aspx');
insert into cad_pessoa (id_pessoa, no_cnpj_cpf, nm_pesquisa, ct_empresa, st_emitente_nfe) values (1, '11222333000181', 'MATRIZ COMERCIO', 'S', 'S');
insert into cad_pessoa (id_pessoa, no_cnpj_cpf, nm_pesquisa, ct_empresa, st_emitente_nfe) values (2, '11222333000262', 'FILIAL CENTRO', 'S', 'S');
insert into cad_pessoa (id_pessoa, no_cnpj_cpf, nm_pesquisa, ct_empresa, st_emitente_nfe) values (3, '44555666000199', 'DEPOSITO (NAO EMITE)', 'S', 'N');
insert into cad_pessoa (id_pessoa, no_cnpj_cpf, nm_pesquisa, ct_empresa, st_emitente_nfe) values (4, '98765432000110', 'CLIENTE EXEMPLO', 'N', 'N');
insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (101, 1201);
insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (102, 1202);
insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (103, 1203);
insert into mov_nf_comercio (id_nf_comercio, nr_nota_fiscal) values (201, 77);
insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, id_ambiente_nfe) values (1, 101, 'NFe35261211222333000181550010000012011123456780', 12345678, 4);
insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, id_ambiente_nfe) values (2, 102, 'NFe35261211222333000181550010000012021234567891', 23456789, 4);
insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, id_ambiente_nfe) values (3, 103, 'NFe35261211222333000181550010000012031345678902', 34567890, 4);
insert into mov_nfe (id_nfe, id_nf_comercio, cd_chave_acesso_nfe, no_cod_numerico_nfe, id_ambiente_nfe) values (4, 201, 'NFe35261211222333000262550010000000771456789013', 45678901, 4);
-- Number voidings and correction letters, answered by the demo's feeder.
insert into mov_nfe_inutil (id_nfe_inutil, id_empresa, cd_identificador, no_serie, no_inicial, no_final, ds_justificativa) values (1, 1, '35261122233300018155001000001250000001255', 1, 1250, 1255, 'Numeração pulada por falha na emissão');
insert into mov_nfe_inutil (id_nfe_inutil, id_empresa, cd_identificador, no_serie, no_inicial, no_final, ds_justificativa) values (2, 1, '35261122233300018155001000001260000001260', 1, 1260, 1260, 'Número reservado e não usado');
insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial, ds_correcao) values (1, 101, 1, 'Onde se lê 10 unidades, leia-se 12 unidades');
insert into mov_nfe_correcao (id_nfe_correcao, id_nf_comercio, no_sequencial, ds_correcao) values (2, 101, 2, 'Onde se lê 10 unidades, leia-se 12 unidades');
commit;
