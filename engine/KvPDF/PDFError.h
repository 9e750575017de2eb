#pragma once

class KvString;

// The numbered errors of the PDF reader. Every one of them leaves the reader as the
// engine's KvError 62 (PDFError) with a message; the number only chooses the default
// text, so callers tell PDF errors apart by their text.
enum ePDFError : int
{
    pdfErrExpectedBoolean = 1,
    pdfErrExpectedNumber = 2,
    pdfErrExpectedName = 3,
    pdfErrExpectedDict = 4,
    pdfErrExpectedArray = 5,
    pdfErrExpectedStream = 6,
    pdfErrExpectedNull = 7,
    pdfErrExpectedString = 8,
    pdfErrInvalidObj = 9,
    pdfErrDictEntry = 10,
    pdfErrSyntax = 11,
    pdfErrNoHeader = 12,
    pdfErrNoStartXRef = 13,
    pdfErrBadFilterName = 14,
    pdfErrBadParm = 15,
    pdfErrFilterNotAvailable = 17,
    pdfErrInvalidContent = 18,
    pdfErrRead = 20,
    pdfErrUnexpectedEOF = 21,
    pdfErrPasswordRequired = 22,
    pdfErrUndefinedObject = 23,
};

// Raises KvError 62 with the text, or, for an empty text, "A password is required for
// this PDF file." (error 22) or "PDF error <n>". Traced without a back trace.
[[noreturn]] void ThrowPDF(int pdfError, const KvString& text, const char* sourceFile = nullptr,
                           int line = 0);
[[noreturn]] void ThrowPDF(int pdfError, const char* text, const char* sourceFile = nullptr,
                           int line = 0);

// True when the module registry has an entry of that name whose object casts to the
// name; the object made for the test is released again. Never raises.
bool CheckModule(const KvString& name);

// The eight filter modules a document needs, asked in a fixed order; false at the first
// one missing.
bool PDFCheckModules();
