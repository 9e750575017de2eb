/* A stand-in for the engine library that exports 20 of the 21 functions the program
   binds: "KvGetTrafoDstType" is missing. Only the names matter; nothing calls them. */
void KvNewFileSpecRef(void) {}
void KvFreeFileSpecRef(void) {}
void KvName2FileSpec(void) {}
void KvFileSpec2FullName(void) {}
void KvNewKvProfilerRef(void) {}
void KvFreeKvProfilerRef(void) {}
void KvSaveProfile(void) {}
void KvSetProfilerOption(void) {}
void KvGetProfilerOption(void) {}
void KvInitVectorDataSet(void) {}
void KvSetProfilerData(void) {}
void KvDoTrafo(void) {}
void KvGetProfilerSeparation(void) {}
void KvGetICCProfileTrafo(void) {}
void KvNewKvTrafoRef(void) {}
void KvFreeKvTrafoRef(void) {}
void KvGetTrafoSrcType(void) {}
void KvNewICCProfileRef(void) {}
void KvFreeICCProfileRef(void) {}
void KvReadProfile(void) {}
