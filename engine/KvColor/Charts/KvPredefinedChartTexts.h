// The CGATS data texts of the predefined charts held in the engine (see the .cpp for
// the origin of the values).
#pragma once

extern const char* const kKvChartTextECI2002;
extern const char* const kKvChartTextECI2002ById;
extern const char* const kKvChartTextIT873;
extern const char* const kKvChartTextMediaWedgeV2;
extern const char* const kKvChartTextMediaWedgeV3;
extern const char* const kKvChartTextIT874Supplement;
