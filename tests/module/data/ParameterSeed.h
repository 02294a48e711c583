#pragma once
#include "IAppServer.h"
#include <memory>

// A small demo-like store: four companies, the user DEMO granted all of
// them, prototypes and indemnity types of companies 1 and 2, parameter
// records of companies 1 to 3 and the ranges of companies 1 and 2.
std::shared_ptr<appserver::IAppServer> makeSeededServer(const QString& sqliteFile, appserver::LoginRequest& login);

inline constexpr int kPrototypesOfCompany1 = 1;
inline constexpr int kPrototypesOfCompany2 = 3;
inline constexpr int kRangesOfCompany1 = 2;
inline constexpr int kRangesOfCompany2 = 3;   // RAN_FECH 1, 2 and 3, in key order
inline constexpr int kCompanyWithoutRanges = 3;
inline constexpr int kCompanyWithoutParameters = 4;

inline constexpr int kBasePrototypeOfCompany2 = 10;   // company 2's PRO_BASE
inline constexpr int kOtherPrototypeOfCompany2 = 11;
inline const QString kBasePrototypeName = QStringLiteral("Salario básico");
inline const QString kOtherPrototypeName = QStringLiteral("Bonificación por retiro");

inline constexpr int kType1 = 1;
inline constexpr int kType2 = 2;
inline const QString kType1Name = QStringLiteral("Primer año, menos de 10 SMLV");
inline const QString kType2Name = QStringLiteral("Años siguientes, menos de 10 SMLV");
