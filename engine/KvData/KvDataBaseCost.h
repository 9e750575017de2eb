#pragma once

// Name comparisons made by the name lookups of every data base (KvDataBase) on the
// calling thread so far: the measure of their cost, for tests and diagnostics.
long long KvDataBaseNameComparisons();
