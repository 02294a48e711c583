#pragma once
#include "ReportDefinition.h"

// The parameter report frxRNmPInde as plain data: US Letter portrait, the
// company header, one parameter row per record of "QryNmPInde" with its
// captions, the range header and one row per range of "QryNmPdind", the
// count of parameter rows and the footer. Its variables come from getValue
// (the data module's frxRNmPIndeGetValue).
//
// A parameter row whose company has no ranges is printed all the same,
// with its range header and no range rows: the header tells the reader
// that the table is empty rather than missing.
vreport::ReportDefinition parameterReportDefinition(vreport::GetValueFn getValue);

// The script handler of MasterData1: the discount text of the row about to
// print into the script variable gStDES_DIAN.
void MasterData1OnBeforePrint(vreport::BandContext& Sender);
