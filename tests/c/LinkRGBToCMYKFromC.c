/* A caller of the engine written in C converts an 8-bit RGB image to CMYK: it links an
 * RGB profile to a CMYK printer profile with KvLinkProfiles (a device-link profile
 * file), takes the link's transform, bakes it into an 8-bit link and converts the image
 * with KvLink8Match. lcms2 converts the same image through the same two profiles, and
 * the two CMYK images are compared sample by sample.
 *
 * The CMYK printer profile is made here with lcms2 from a simple ink model (an AToB0
 * and a BToA0 table), so that the engine and lcms2 read the same file.
 *
 * Usage: LinkRGBToCMYKFromC rgb.icc work-prefix
 * Exit codes: 0 passed, 1 failed. */
#include <lcms2.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Kaleidon/CInterface/KvKaleidon.h"

#define IMAGE_SIDE 256
#define IMAGE_PIXELS (IMAGE_SIDE * IMAGE_SIDE)

static int failures = 0;

static void Check(int ok, const char* what)
{
    if (!ok)
    {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static double Clip01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

/* The ink model: RGB = (1 - C)(1 - K), (1 - M)(1 - K), (1 - Y)(1 - K) read as sRGB. */
static cmsHTRANSFORM gRGB2Lab;
static cmsHTRANSFORM gLab2RGB;

static int SampleCMYK2Lab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    double rgb[3];
    cmsCIELab lab;
    const double k = in[3] / 65535.0;
    int i;
    (void)cargo;
    for (i = 0; i < 3; ++i)
        rgb[i] = (1 - in[i] / 65535.0) * (1 - k);
    cmsDoTransform(gRGB2Lab, rgb, &lab, 1);
    cmsFloat2LabEncodedV2(out, &lab);
    return 1;
}

/* The inverse with half of the grey component as black. */
static int SampleLab2CMYK(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    cmsCIELab lab;
    double rgb[3], k, maxRGB;
    int i;
    (void)cargo;
    cmsLabEncoded2FloatV2(&lab, in);
    cmsDoTransform(gLab2RGB, &lab, rgb, 1);
    maxRGB = 0;
    for (i = 0; i < 3; ++i)
    {
        rgb[i] = Clip01(rgb[i]);
        if (rgb[i] > maxRGB) maxRGB = rgb[i];
    }
    k = 0.5 * (1 - maxRGB);
    for (i = 0; i < 3; ++i)
        out[i] = (cmsUInt16Number)floor(Clip01(1 - rgb[i] / (1 - k)) * 65535 + 0.5);
    out[3] = (cmsUInt16Number)floor(k * 65535 + 0.5);
    return 1;
}

static int WriteLut(cmsHPROFILE profile, cmsTagSignature sig, int grid, int in, int out,
                    cmsSAMPLER16 sampler)
{
    cmsPipeline* lut = cmsPipelineAlloc(NULL, (cmsUInt32Number)in, (cmsUInt32Number)out);
    cmsStage* clut = cmsStageAllocCLut16bit(NULL, (cmsUInt32Number)grid, (cmsUInt32Number)in,
                                            (cmsUInt32Number)out, NULL);
    int ok = lut != NULL && clut != NULL && cmsStageSampleCLut16bit(clut, sampler, NULL, 0) &&
             cmsPipelineInsertStage(lut, cmsAT_END, clut) && cmsWriteTag(profile, sig, lut);
    if (lut != NULL) cmsPipelineFree(lut);
    return ok;
}

static int MakePrinterProfile(const char* path)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(NULL);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(NULL);
    cmsMLU* text = cmsMLUalloc(NULL, 1);
    int ok;
    gRGB2Lab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                  INTENT_RELATIVE_COLORIMETRIC, 0);
    gLab2RGB = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL,
                                  INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsSetProfileVersion(profile, 2.4);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsMLUsetASCII(text, "en", "US", "Ink model CMYK");
    ok = gRGB2Lab != NULL && gLab2RGB != NULL &&
         cmsWriteTag(profile, cmsSigProfileDescriptionTag, text) &&
         cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ()) &&
         WriteLut(profile, cmsSigAToB0Tag, 9, 4, 3, SampleCMYK2Lab) &&
         WriteLut(profile, cmsSigBToA0Tag, 33, 3, 4, SampleLab2CMYK) &&
         cmsSaveProfileToFile(profile, path);
    cmsMLUfree(text);
    cmsDeleteTransform(gRGB2Lab);
    cmsDeleteTransform(gLab2RGB);
    cmsCloseProfile(profile);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return ok;
}

/* Ramps, greys and pseudo-random colours (a fixed linear congruential sequence). */
static void FillImage(unsigned char* rgb)
{
    unsigned long state = 12345;
    long p;
    for (p = 0; p < IMAGE_PIXELS; ++p)
    {
        unsigned char* px = rgb + 3 * p;
        if (p < 256 * 4)
        {
            const unsigned char v = (unsigned char)(p % 256);
            const int ramp = (int)(p / 256);
            px[0] = ramp == 0 || ramp == 3 ? v : 0;
            px[1] = ramp == 1 || ramp == 3 ? v : 0;
            px[2] = ramp == 2 || ramp == 3 ? v : 0;
        }
        else
        {
            int c;
            for (c = 0; c < 3; ++c)
            {
                state = (state * 1103515245ul + 12345ul) & 0x7ffffffful;
                px[c] = (unsigned char)(state >> 16);
            }
        }
    }
}

static KvFileSpec* FileHandle(const char* path)
{
    return KvName2FileSpec(KvNewFileSpecRef(), path);
}

int main(int argc, char** argv)
{
    char cmykPath[1024], linkPath[1024];
    KvFileSpec *rgbFile, *cmykFile, *linkFile;
    void *profile, *trafo = NULL, *link;
    unsigned char *image, *ours, *theirs;
    cmsHPROFILE rgbProfile, cmykProfile;
    cmsHTRANSFORM lcms, exact;
    long r, p, worst = 0, differing = 0;
    double sum = 0, oursToExact = 0, theirsToExact = 0, oursWorst = 0, theirsWorst = 0;
    int c;

    if (argc != 3)
    {
        fprintf(stderr, "usage: LinkRGBToCMYKFromC rgb.icc work-prefix\n");
        return 1;
    }
    snprintf(cmykPath, sizeof(cmykPath), "%s_cmyk.icc", argv[2]);
    snprintf(linkPath, sizeof(linkPath), "%s_link.icc", argv[2]);
    if (!MakePrinterProfile(cmykPath))
    {
        fprintf(stderr, "FAILED: lcms2 could not write the printer profile\n");
        return 1;
    }

    /* The engine: the device link as a file, its transform, an 8-bit link. */
    rgbFile = FileHandle(argv[1]);
    cmykFile = FileHandle(cmykPath);
    linkFile = FileHandle(linkPath);
    /* 33 grid points, relative colorimetric, link mode 0 (through the connection space). */
    r = KvLinkProfiles(linkFile, rgbFile, cmykFile, 33, 1, 0, NULL, NULL);
    Check(r == 0, "KvLinkProfiles");
    profile = KvNewICCProfileRef();
    Check(profile != NULL && KvReadProfile(profile, linkFile) == 0, "reading the device link");
    Check(KvGetICCProfileTrafo(&trafo, profile, 1, 0) == 0 && trafo != NULL,
          "the device link's transform");
    link = KvNewKvLink8Ref();
    Check(link != NULL && KvColorTrafo2Link8(link, trafo, 0) == 0, "baking the 8-bit link");
    Check(KvGetTrafoSrcDim(link) == 3 && KvGetTrafoDstDim(link) == 4, "an RGB to CMYK link");

    image = (unsigned char*)malloc(3 * IMAGE_PIXELS);
    ours = (unsigned char*)calloc(4 * IMAGE_PIXELS, 1);
    theirs = (unsigned char*)calloc(4 * IMAGE_PIXELS, 1);
    if (image == NULL || ours == NULL || theirs == NULL) return 1;
    FillImage(image);
    Check(KvLink8Match(link, IMAGE_PIXELS, image, ours, 0, 0, NULL, NULL) == 0, "KvLink8Match");

    /* lcms2: the same image through the same two profiles. */
    rgbProfile = cmsOpenProfileFromFile(argv[1], "r");
    cmykProfile = cmsOpenProfileFromFile(cmykPath, "r");
    lcms = cmsCreateTransform(rgbProfile, TYPE_RGB_8, cmykProfile, TYPE_CMYK_8,
                              INTENT_RELATIVE_COLORIMETRIC, 0);
    Check(lcms != NULL, "lcms2's transform");
    if (lcms != NULL) cmsDoTransform(lcms, image, theirs, IMAGE_PIXELS);
    /* lcms2 in floating point, unoptimised: how far each 8-bit image lies from it. */
    exact = cmsCreateTransform(rgbProfile, TYPE_RGB_DBL, cmykProfile, TYPE_CMYK_DBL,
                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    Check(exact != NULL, "lcms2's floating-point transform");
    for (p = 0; exact != NULL && p < IMAGE_PIXELS; ++p)
    {
        double in[3], out[4];
        for (c = 0; c < 3; ++c)
            in[c] = image[3 * p + c] / 255.0;
        cmsDoTransform(exact, in, out, 1);
        for (c = 0; c < 4; ++c)
        {
            const double e = out[c] * 2.55;
            const double a = fabs(ours[4 * p + c] - e), b = fabs(theirs[4 * p + c] - e);
            oursToExact += a;
            theirsToExact += b;
            if (a > oursWorst) oursWorst = a;
            if (b > theirsWorst) theirsWorst = b;
        }
    }
    if (exact != NULL) cmsDeleteTransform(exact);

    for (p = 0; p < IMAGE_PIXELS; ++p)
    {
        int pixelDiffers = 0;
        for (c = 0; c < 4; ++c)
        {
            const long d = labs((long)ours[4 * p + c] - (long)theirs[4 * p + c]);
            if (d > worst) worst = d;
            if (d > 2) pixelDiffers = 1;
            sum += (double)d;
        }
        differing += pixelDiffers;
    }
    printf("[ referee  ] RGB -> CMYK image of %d pixels, engine (KvLinkProfiles + KvLink8Match) "
           "vs lcms2: max %ld codes, mean %.3f codes, %.2f %% of pixels off by more than 2\n",
           IMAGE_PIXELS, worst, sum / (4.0 * IMAGE_PIXELS), 100.0 * differing / IMAGE_PIXELS);
    printf("[ referee  ] against lcms2's floating-point transform: engine max %.1f mean %.3f codes, "
           "lcms2 8-bit max %.1f mean %.3f codes\n",
           oursWorst, oursToExact / (4.0 * IMAGE_PIXELS), theirsWorst,
           theirsToExact / (4.0 * IMAGE_PIXELS));
    /* With 33 grid points in the device link both sides resample the same tables. */
    Check(worst <= 3, "the largest difference to lcms2 is at most 3 codes");
    Check(sum / (4.0 * IMAGE_PIXELS) < 0.2, "the mean difference to lcms2 is below 0.2 codes");
    Check(differing == 0, "no pixel differs by more than 2 codes");
    Check(oursToExact <= 1.2 * theirsToExact + 0.05 * 4.0 * IMAGE_PIXELS,
          "the engine is about as close to the exact result as lcms2");
    /* White (the grey ramp's end) stays paper; black (pixel 0) prints with black ink. */
    Check(ours[4 * 1023] + ours[4 * 1023 + 1] + ours[4 * 1023 + 2] + ours[4 * 1023 + 3] <= 2,
          "white is paper");
    Check(ours[3] > 100, "black prints with black ink");

    if (lcms != NULL) cmsDeleteTransform(lcms);
    cmsCloseProfile(rgbProfile);
    cmsCloseProfile(cmykProfile);
    free(image);
    free(ours);
    free(theirs);
    KvFreeKvLink8Ref(link);
    KvFreeKvTrafoRef(trafo);
    KvFreeICCProfileRef(profile);
    KvFreeFileSpecRef(rgbFile);
    KvFreeFileSpecRef(cmykFile);
    KvFreeFileSpecRef(linkFile);
    remove(cmykPath);
    remove(linkPath);
    return failures == 0 ? 0 : 1;
}
