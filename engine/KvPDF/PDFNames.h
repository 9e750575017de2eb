#pragma once

#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"

#include <cstddef>

// Interned PDF names: each distinct text is stored once and stands for itself as one
// char*, so the PDF reader compares names by pointer and a dictionary key is a pointer.
// A process-wide store holds the 320 predefined names (by their slot in gNames) and every
// name interned without a context; each document has a name context for the other names
// of its file, which live as long as the document.

// A name's text with its code: 0 in the process-wide store, the scattered non-zero code of
// the text in a document's context.
class KvStringAndCode
{
public:
    KvStringAndCode();
    KvStringAndCode(const KvString& text, bool withCode);
    KvStringAndCode(const KvStringAndCode& other);
    KvStringAndCode& operator=(const KvStringAndCode& other);
    ~KvStringAndCode();

    // Matching as the name trees search: a node (left) matches a key (right) when the
    // node's code is 0 or the key's and the texts are equal.
    bool operator==(const KvStringAndCode& key) const;
    // The walk to the left: by code first (non-zero codes), then by text.
    bool operator<(const KvStringAndCode& node) const;

    KvString fText;
    int fCode;
};

// Number of live KvStringAndCode values, for diagnostics.
extern int gNameCount;

// The names met in one document's file.
class PDFNameContext : public KvObject
{
public:
    PDFNameContext();
    ~PDFNameContext() override;
    PDFNameContext(const PDFNameContext&) = delete;
    PDFNameContext& operator=(const PDFNameContext&) = delete;

    KvObject* fRoot; // unused (null): the names live in fIndex
    // The context's names by text: a hash index, so that interning n names costs O(n)
    // whatever their texts (a search tree ordered by their codes degenerates for names
    // whose codes rise). Each name's text never moves while the context lives.
    struct Index;
    // How many names the context holds.
    size_t GetNameCount() const;
    Index* fIndex;
};

// Slots of the predefined names.
enum ePDFName : int
{
    kPDFName_obj = 0,
    kPDFName_Type = 1,
    kPDFName_trailer = 2,
    kPDFName_XRef = 3,
    kPDFName_xref = 4,
    kPDFName_f = 5,
    kPDFName_n = 6,
    kPDFName_Prev = 7,
    kPDFName_Catalog = 8,
    kPDFName_startxref = 9,
    kPDFName_endobj = 10,
    kPDFName_Root = 11,
    kPDFName_Info = 12,
    kPDFName_DictBegin = 13,
    kPDFName_DictEnd = 14,
    kPDFName_ArrayBegin = 15,
    kPDFName_ArrayEnd = 16,
    kPDFName_stream = 17,
    kPDFName_endstream = 18,
    kPDFName_Filter = 19,
    kPDFName_Length = 20,
    kPDFName_R = 21,
    kPDFName_ASCIIHexDecode = 22,
    kPDFName_FlateDecode = 23,
    kPDFName_DCTDecode = 24,
    kPDFName_XObject = 25,
    kPDFName_Subtype = 26,
    kPDFName_Image = 27,
    kPDFName_Page = 28,
    kPDFName_ImageMask = 29,
    kPDFName_ColorSpace = 30,
    kPDFName_JPXDecode = 31,
    kPDFName_Width = 32,
    kPDFName_Height = 33,
    kPDFName_BitsPerComponent = 34,
    kPDFName_DeviceGray = 35,
    kPDFName_DeviceRGB = 36,
    kPDFName_DeviceCMYK = 37,
    kPDFName_Lab = 38,
    kPDFName_Indexed = 39,
    kPDFName_ICCBased = 40,
    kPDFName_N = 41,
    kPDFName_Alternate = 42,
    kPDFName_DeviceN = 43,
    kPDFName_WhitePoint = 44,
    kPDFName_BlackPoint = 45,
    kPDFName_Range = 46,
    kPDFName_Contents = 47,
    kPDFName_k = 48,
    kPDFName_K = 49,
    kPDFName_rg = 50,
    kPDFName_UNUSED = 51,
    kPDFName_RG = 52,
    kPDFName_g = 53,
    kPDFName_G = 54,
    kPDFName_Pattern = 55,
    kPDFName_CS = 56,
    kPDFName_cs = 57,
    kPDFName_Resources = 58,
    kPDFName_SC = 59,
    kPDFName_sc = 60,
    kPDFName_SCN = 61,
    kPDFName_scn = 62,
    kPDFName_Form = 63,
    kPDFName_q = 64,
    kPDFName_Q = 65,
    kPDFName_BI = 66,
    kPDFName_ID = 67,
    kPDFName_EI = 68,
    kPDFName_W = 69,
    kPDFName_H = 70,
    kPDFName_BPC = 71,
    kPDFName_F = 72,
    kPDFName_CalRGB = 73,
    kPDFName_Separation = 74,
    kPDFName_CalGray = 75,
    kPDFName_Encrypt = 76,
    kPDFName_DecodeParms = 77,
    kPDFName_DP = 78,
    kPDFName_IM = 79,
    kPDFName_Predictor = 80,
    kPDFName_Colors = 81,
    kPDFName_Columns = 82,
    kPDFName_Decode = 83,
    kPDFName_D = 84,
    kPDFName_SMask = 85,
    kPDFName_ASCII85Decode = 86,
    kPDFName_Interpolate = 87,
    kPDFName_I = 88,
    kPDFName_RGB = 89,
    kPDFName_CMYK = 90,
    kPDFName_AHx = 91,
    kPDFName_A85 = 92,
    kPDFName_LZWDecode = 93,
    kPDFName_LZW = 94,
    kPDFName_Fl = 95,
    kPDFName_RunLengthDecode = 96,
    kPDFName_RL = 97,
    kPDFName_CCITTFaxDecode = 98,
    kPDFName_CCF = 99,
    kPDFName_DCT = 100,
    kPDFName_Parent = 101,
    kPDFName_EarlyChange = 102,
    kPDFName_Size = 103,
    kPDFName_Index = 104,
    kPDFName_ObjStm = 105,
    kPDFName_First = 106,
    kPDFName_sh = 107,
    kPDFName_PatternType = 108,
    kPDFName_PaintType = 109,
    kPDFName_ShadingType = 110,
    kPDFName_Shading = 111,
    kPDFName_FunctionType = 112,
    kPDFName_Domain = 113,
    kPDFName_Encode = 114,
    kPDFName_BitsPerSample = 115,
    kPDFName_C0 = 116,
    kPDFName_C1 = 117,
    kPDFName_Functions = 118,
    kPDFName_Bounds = 119,
    kPDFName_ProcBegin = 120,
    kPDFName_ProcEnd = 121,
    kPDFName_abs = 122,
    kPDFName_add = 123,
    kPDFName_atan = 124,
    kPDFName_ceiling = 125,
    kPDFName_cos = 126,
    kPDFName_cvi = 127,
    kPDFName_cvr = 128,
    kPDFName_div = 129,
    kPDFName_exp = 130,
    kPDFName_floor = 131,
    kPDFName_idiv = 132,
    kPDFName_ln = 133,
    kPDFName_log = 134,
    kPDFName_mod = 135,
    kPDFName_mul = 136,
    kPDFName_neg = 137,
    kPDFName_round = 138,
    kPDFName_sin = 139,
    kPDFName_sqrt = 140,
    kPDFName_sub = 141,
    kPDFName_truncate = 142,
    kPDFName_and = 143,
    kPDFName_bitshift = 144,
    kPDFName_eq = 145,
    kPDFName_false = 146,
    kPDFName_ge = 147,
    kPDFName_gt = 148,
    kPDFName_le = 149,
    kPDFName_lt = 150,
    kPDFName_ne = 151,
    kPDFName_not = 152,
    kPDFName_or = 153,
    kPDFName_true = 154,
    kPDFName_xor = 155,
    kPDFName_if = 156,
    kPDFName_ifelse = 157,
    kPDFName_copy = 158,
    kPDFName_dup = 159,
    kPDFName_exch = 160,
    kPDFName_index = 161,
    kPDFName_pop = 162,
    kPDFName_roll = 163,
    kPDFName_Background = 164,
    kPDFName_Coords = 165,
    kPDFName_Function = 166,
    kPDFName_DefaultCMYK = 167,
    kPDFName_DefaultRGB = 168,
    kPDFName_DefaultGray = 169,
    kPDFName_KVVALUES = 170,
    kPDFName_BitsPerCoordinate = 171,
    kPDFName_BitsPerFlag = 172,
    kPDFName_VerticesPerRow = 173,
    kPDFName_FFilter = 174,
    kPDFName_FDecodeParms = 175,
    kPDFName_Pages = 176,
    kPDFName_Kids = 177,
    kPDFName_V = 178,
    kPDFName_Identity = 179,
    kPDFName_StrF = 180,
    kPDFName_StmF = 181,
    kPDFName_CF = 182,
    kPDFName_None = 183,
    kPDFName_V2 = 184,
    kPDFName_AESV2 = 185,
    kPDFName_CFM = 186,
    kPDFName_MediaBox = 187,
    kPDFName_EncryptMetadata = 188,
    kPDFName_Metadata = 189,
    kPDFName_Intent = 190,
    kPDFName_ri = 191,
    kPDFName_Perceptual = 192,
    kPDFName_RelativeColorimetric = 193,
    kPDFName_AbsoluteColorimetric = 194,
    kPDFName_Saturation = 195,
    kPDFName_Do = 196,
    kPDFName_Digit0 = 197,
    kPDFName_Digit1 = 198,
    kPDFName_Digit2 = 199,
    kPDFName_Digit3 = 200,
    kPDFName_cm = 201,
    kPDFName_Matrix = 202,
    kPDFName_BBox = 203,
    kPDFName_s = 204,
    kPDFName_S = 205,
    kPDFName_fStar = 206,
    kPDFName_b = 207,
    kPDFName_B = 208,
    kPDFName_bStar = 209,
    kPDFName_BStar = 210,
    kPDFName_m = 211,
    kPDFName_l = 212,
    kPDFName_c = 213,
    kPDFName_v = 214,
    kPDFName_y = 215,
    kPDFName_re = 216,
    kPDFName_op = 217,
    kPDFName_OP = 218,
    kPDFName_OPM = 219,
    kPDFName_gs = 220,
    kPDFName_ExtGState = 221,
    kPDFName_KVMAP = 222,
    kPDFName_Cyan = 223,
    kPDFName_Magenta = 224,
    kPDFName_Yellow = 225,
    kPDFName_Black = 226,
    kPDFName_Tj = 227,
    kPDFName_TJ = 228,
    kPDFName_Quote = 229,
    kPDFName_DoubleQuote = 230,
    kPDFName_Gamma = 231,
    kPDFName_Count = 232,
    kPDFName_Last = 233,
    kPDFName_UNUSED1 = 234,
    kPDFName_Dest = 235,
    kPDFName_Title = 236,
    kPDFName_Outlines = 237,
    kPDFName_Next = 238,
    kPDFName_Properties = 239,
    kPDFName_OC = 240,
    kPDFName_BDC = 241,
    kPDFName_EMC = 242,
    kPDFName_Name = 243,
    kPDFName_Tr = 244,
    kPDFName_BMC = 245,
    kPDFName_All = 246,
    kPDFName_JPXEncode = 247,
    kPDFName_GTSPDFXVersion = 248,
    kPDFName_GTSPDFXConformance = 249,
    kPDFName_BX = 250,
    kPDFName_EX = 251,
    kPDFName_KVOP = 252,
    kPDFName_Crypt = 253,
    kPDFName_Normal = 254,
    kPDFName_Compatible = 255,
    kPDFName_Multiply = 256,
    kPDFName_Screen = 257,
    kPDFName_Overlay = 258,
    kPDFName_Darken = 259,
    kPDFName_Lighten = 260,
    kPDFName_ColorDodge = 261,
    kPDFName_ColorBurn = 262,
    kPDFName_HardLight = 263,
    kPDFName_SoftLight = 264,
    kPDFName_Difference = 265,
    kPDFName_Exclusion = 266,
    kPDFName_Hue = 267,
    kPDFName_Color = 268,
    kPDFName_Luminosity = 269,
    kPDFName_BM = 270,
    kPDFName_Group = 271,
    kPDFName_Colorants = 272,
    kPDFName_NChannel = 273,
    kPDFName_KVDCTQUALITY = 274,
    kPDFName_Mask = 275,
    kPDFName_JBIG2Decode = 276,
    kPDFName_WStar = 277,
    kPDFName_h = 278,
    kPDFName_CA = 279,
    kPDFName_ca = 280,
    kPDFName_KVPROCESSED = 281,
    kPDFName_MixingHints = 282,
    kPDFName_PrintingOrder = 283,
    kPDFName_Transparency = 284,
    kPDFName_BleedBox = 285,
    kPDFName_PieceInfo = 286,
    kPDFName_LastModified = 287,
    kPDFName_KvPDFTools = 288,
    kPDFName_Private = 289,
    kPDFName_KVPIXMAP = 290,
    kPDFName_KVPROCESSCOLORSPACE = 291,
    kPDFName_w = 292,
    kPDFName_J = 293,
    kPDFName_j = 294,
    kPDFName_M = 295,
    kPDFName_i = 296,
    kPDFName_Tc = 297,
    kPDFName_Tf = 298,
    kPDFName_TL = 299,
    kPDFName_Ts = 300,
    kPDFName_Tw = 301,
    kPDFName_Tz = 302,
    kPDFName_d = 303,
    kPDFName_Td = 304,
    kPDFName_BT = 305,
    kPDFName_ET = 306,
    kPDFName_TD = 307,
    kPDFName_Tm = 308,
    kPDFName_TStar = 309,
    kPDFName_SA = 310,
    kPDFName_LW = 311,
    kPDFName_LC = 312,
    kPDFName_LJ = 313,
    kPDFName_ML = 314,
    kPDFName_RI = 315,
    kPDFName_ModDate = 316,
    kPDFName_CreationDate = 317,
    kPDFName_KvPreset = 318,
    kPDFName_Process = 319,
    kPDFNameCount = 320
};

// Slot i holds the interned pointer of predefined name i once it is known, null before.
extern char* gNames[kPDFNameCount];

// The text of predefined name i.
const char* PDFPredefinedText(int i);

// The interned name of a text; with a context, a text that is not in the process-wide
// store is kept in the context. Every text, the empty one included, is a valid name.
char* PDFString2Name(const KvString& text, PDFNameContext* context);
// Enters the predefined names (called by PDFString2Name). Error 42 when a slot stays null.
void PDFInitNames();

// Predefined name i: the slot, filled on first use from the process-wide store.
char* PDFName(int i);

// The length of a name's text: a name of a document that holds a zero byte is known by
// its length, every other name ends at its first zero.
size_t PDFNameLength(const char* name);

// A copy of the text; a null name gives the empty string.
KvString PDFName2String(const char* name);
// Copies at most dstLen - 1 characters and a NUL; dst untouched when null or dstLen <= 0.
char* PDFName2String(const char* name, char* dst, int dstLen);
