/* A caller of the engine written in C: it reads a CGATS CMYK chart file itself, hands
 * the device and Lab values to the engine through the data-set callbacks, sets the
 * options of a graded printer profile, saves it with a counting progress callback and
 * checks the written file with lcms2 (opens, CMYK output profile, its colours near the
 * chart's, the integrity grade in its 'Info' tag).
 *
 * Usage: SaveProfileFromC chart.txt out.icc
 * Exit codes: 0 passed, 1 failed, 77 skipped (the engine answered that printer
 * profiles are not available in this build). */
#include <lcms2.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Kaleidon/CInterface/KvKaleidon.h"

/* Words stops after this many words, so ReadChart finds a column only among the first 64 words of
   a format line. */
#define MAX_FIELDS 64

/* Both arrays are packed patch by patch: patch i starts at cmyk[4 * i] and lab[3 * i]. The same
   index must mean the same patch in both, because the engine fetches the two sides through
   separate callbacks. */
typedef struct Chart
{
    int count;
    double* cmyk; /* 4 values a patch */
    double* lab;  /* 3 values a patch */
} Chart;

typedef struct Progress
{
    int calls;
    long lastDone;
    /* Stays 1 once a call has reported values out of range, so a later good call cannot hide an
       earlier bad one. */
    int bad;
} Progress;

static int failures = 0;

/* A failed check is counted and the run goes on, so one run can report several failures; code that
   needs an earlier step to have worked tests for it separately. */
static void Check(int ok, const char* what)
{
    if (!ok)
    {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* Packs four characters with the first in the highest byte: "CMYK" gives 0x434D594B. Exactly four
   are read, so the blank in "Lab " belongs to the signature. */
static long Sig(const char* s)
{
    /* The casts through unsigned char keep a character above 127 from being sign-extended into the
       bytes beside it. */
    return (long)(((unsigned long)(unsigned char)s[0] << 24) |
                  ((unsigned long)(unsigned char)s[1] << 16) |
                  ((unsigned long)(unsigned char)s[2] << 8) | (unsigned long)(unsigned char)s[3]);
}

/* Splits a line into blank- or tab-separated words in place. */
static int Words(char* line, char** words, int max)
{
    /* The words point into the line itself, so they hold only until the next line is read into the
       same buffer. */
    int n = 0;
    char* p = line;
    while (*p != 0 && n < max)
    {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        /* Blanks at the end of a line lead here; without this test they would add an empty word. */
        if (*p == 0) break;
        words[n++] = p;
        while (*p != 0 && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        /* The separator becomes the word's terminator. At the end of the line p stays on the zero,
           which ends the outer loop. */
        if (*p != 0) *p++ = 0;
    }
    return n;
}

/* Reads the CMYK_C..CMYK_K and LAB_L..LAB_B columns of a CGATS file. */
static int ReadChart(const char* path, Chart* chart)
{
    /* The order matters: the first four names fill cmyk and the last three fill lab, through
       column[4 + i]. */
    static const char* const names[7] = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K",
                                         "LAB_L",  "LAB_A",  "LAB_B"};
    /* -1 marks a column that the format section has not named. */
    int column[7] = {-1, -1, -1, -1, -1, -1, -1};
    char line[4096];
    char* words[MAX_FIELDS];
    int inFormat = 0, inData = 0, capacity = 0, i, n;
    FILE* f = fopen(path, "r");
    if (f == NULL) return 0;
    chart->count = 0;
    chart->cmyk = NULL;
    chart->lab = NULL;
    while (fgets(line, sizeof(line), f) != NULL)
    {
        n = Words(line, words, MAX_FIELDS);
        /* The count is tested first because words[0] is not set for a blank line. */
        if (n == 0 || words[0][0] == '#') continue;
        if (strcmp(words[0], "BEGIN_DATA_FORMAT") == 0) { inFormat = 1; continue; }
        if (strcmp(words[0], "END_DATA_FORMAT") == 0) { inFormat = 0; continue; }
        if (strcmp(words[0], "BEGIN_DATA") == 0) { inData = 1; continue; }
        if (strcmp(words[0], "END_DATA") == 0) break;
        if (inFormat)
        {
            for (i = 0; i < n; ++i)
            {
                int k;
                for (k = 0; k < 7; ++k)
                    if (strcmp(words[i], names[k]) == 0) column[k] = i;
            }
        }
        else if (inData)
        {
            /* A row that lacks one of the seven columns fails the whole read, which also keeps
               words[column[i]] within the words found on this line. */
            for (i = 0; i < 7; ++i)
                if (column[i] < 0 || column[i] >= n) { fclose(f); return 0; }
            if (chart->count == capacity)
            {
                double* c;
                double* l;
                /* Room grows 256, 512, 1024 and so on; a chart of 1617 patches ends with room for
                   2048. */
                capacity = capacity == 0 ? 256 : 2 * capacity;
                c = (double*)realloc(chart->cmyk, sizeof(double) * 4 * (size_t)capacity);
                /* Each new pointer is stored as soon as its own realloc succeeds, since the old
                   block may be gone by then even if the other realloc fails. */
                if (c != NULL) chart->cmyk = c;
                l = (double*)realloc(chart->lab, sizeof(double) * 3 * (size_t)capacity);
                if (l != NULL) chart->lab = l;
                if (c == NULL || l == NULL) { fclose(f); return 0; }
            }
            for (i = 0; i < 4; ++i)
                chart->cmyk[4 * chart->count + i] = strtod(words[column[i]], NULL);
            for (i = 0; i < 3; ++i)
                chart->lab[3 * chart->count + i] = strtod(words[column[4 + i]], NULL);
            ++chart->count;
        }
    }
    fclose(f);
    return chart->count > 0;
}

/* Copies one patch into the caller's buffer, counting patches from 0. An index outside the chart
   answers 1 and leaves the buffer untouched. */
static unsigned long DevicePatch(int index, double* values, void* user)
{
    const Chart* chart = (const Chart*)user;
    if (index < 0 || index >= chart->count) return 1;
    memcpy(values, chart->cmyk + 4 * index, 4 * sizeof(double));
    return 0;
}

static unsigned long LabPatch(int index, double* values, void* user)
{
    const Chart* chart = (const Chart*)user;
    if (index < 0 || index >= chart->count) return 1;
    memcpy(values, chart->lab + 3 * index, 3 * sizeof(double));
    return 0;
}

static unsigned long CountProgress(long done, long total, void* user)
{
    Progress* p = (Progress*)user;
    ++p->calls;
    /* Progress must be stated in thousandths: total is exactly 1000 and done lies in 0..1000.
       Whether done rises from call to call is not checked. */
    if (total != 1000 || done < 0 || done > 1000) p->bad = 1;
    p->lastDone = done;
    return 0;
}

/* Whether the 'Info' tag of the profile holds the grade text. */
static int InfoHoldsGrade(cmsHPROFILE h, const char* grade)
{
    const char* key = "\"Integrity (PCS) relative colorimetric\" = ";
    /* With no buffer lcms2 answers only the tag's size, and 0 means there is no such tag; the
       second call below fetches the bytes. */
    cmsUInt32Number size = cmsReadRawTag(h, (cmsTagSignature)Sig("Info"), NULL, 0);
    char* data;
    char* at;
    int found = 0;
    if (size == 0) return 0;
    /* The extra zeroed byte ends the text, so strstr cannot run past the tag's data. */
    data = (char*)calloc(size + 1, 1);
    if (data == NULL) return 0;
    cmsReadRawTag(h, (cmsTagSignature)Sig("Info"), data, size);
    /* The tag's 8-byte type header, then the text. */
    at = size > 8 ? strstr(data + 8, key) : NULL;
    if (at != NULL)
    {
        at += strlen(key);
        if (*at == '"') ++at;
        /* Only the beginning is compared, because a closing quote and further entries may follow
           the grade. */
        found = strncmp(at, grade, strlen(grade)) == 0;
    }
    free(data);
    return found;
}

/* Average and largest CIE76 difference between the chart's Lab and the profile's
 * absolute colorimetric rendering of its CMYK values (lcms2 as the referee). */
static int CompareWithChart(cmsHPROFILE h, const Chart* chart, double* avg, double* max)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(NULL);
    cmsHTRANSFORM t;
    int i;
    if (lab == NULL) return 0;
    /* The absolute intent keeps the paper's own colour in the result; a relative one would move
       paper white to L 100 and shift every patch away from the measured Lab. TYPE_CMYK_DBL takes
       ink in percent, 0..100. */
    t = cmsCreateTransform(h, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_ABSOLUTE_COLORIMETRIC, 0);
    cmsCloseProfile(lab);
    if (t == NULL) return 0;
    *avg = 0.0;
    *max = 0.0;
    for (i = 0; i < chart->count; ++i)
    {
        double out[3];
        const double* m = chart->lab + 3 * i;
        double d;
        cmsDoTransform(t, chart->cmyk + 4 * i, out, 1);
        /* Plain Euclidean distance in Lab: differences of 1, 2 and 2 give 3. */
        d = sqrt((out[0] - m[0]) * (out[0] - m[0]) + (out[1] - m[1]) * (out[1] - m[1]) +
                 (out[2] - m[2]) * (out[2] - m[2]));
        *avg += d;
        if (d > *max) *max = d;
    }
    *avg /= chart->count;
    cmsDeleteTransform(t);
    return 1;
}

/* The order is chart, data sets, options, save, and only then the checks on the written file. The
   chart's arrays are freed after the profiler that was given callbacks into them. */
int main(int argc, char** argv)
{
    Chart chart;
    KvVectorDataSet device, measured;
    Progress progress = {0, -1, 0};
    char text[KV_PROFILER_OPTION_BUFFER];
    char grade[KV_PROFILER_OPTION_BUFFER];
    void* profiler;
    KvFileSpec* file;
    long result;
    int skip = 0;

    if (argc != 3)
    {
        fprintf(stderr, "usage: %s chart.txt out.icc\n", argv[0]);
        return 1;
    }
    if (!ReadChart(argv[1], &chart))
    {
        fprintf(stderr, "FAILED: cannot read the chart %s\n", argv[1]);
        return 1;
    }
    printf("chart: %d patches\n", chart.count);

    Check(KvGetProfilerOption(NULL, "Version", text) == 0, "the engine's version");
    printf("engine: %s\n", text);

    profiler = KvNewKvProfilerRef();
    file = KvNewFileSpecRef();
    Check(profiler != NULL && file != NULL, "handles");
    if (profiler == NULL || file == NULL) return 1;

    Check(KvInitVectorDataSet(&device, Sig("CMYK"), DevicePatch, &chart) == &device,
          "KvInitVectorDataSet");
    KvInitVectorDataSet(&measured, Sig("Lab "), LabPatch, &chart);
    Check(KvSetProfilerData(profiler, chart.count, &device, &measured) == 0, "KvSetProfilerData");
    Check(KvSetProfilerOption(profiler, "ProfileType", "Printer") == 0, "option ProfileType");
    Check(KvSetProfilerOption(profiler, "CalcProfileStatistic", "1") == 0,
          "option CalcProfileStatistic");
    Check(KvSetProfilerOption(profiler, "Description", "Printer from C") == 0,
          "option Description");
    KvName2FileSpec(file, argv[2]);
    /* Removes the result of an earlier run, so that lcms2 cannot open an old profile in place of
       the one saved here. */
    remove(argv[2]);

    result = KvSaveProfile(profiler, file, CountProgress, &progress);
    Check(KvGetProfilerOption(NULL, "LastErrorString", text) == 0, "LastErrorString");
    /* Only this pair of result 1 and error text "UndefProc" counts as a skip; any other nonzero
       result fails the check below. */
    if (result == 1 && strcmp(text, "UndefProc") == 0)
    {
        char info[512] = "";
        KvKaleidonGetInfo("Error", info, sizeof(info));
        printf("SKIPPED: the engine has no printer profiles yet (%s)\n", info);
        skip = 1;
    }
    else
    {
        printf("KvSaveProfile: %ld, %d progress calls\n", result, progress.calls);
        Check(result == 0, "KvSaveProfile answers 0");
        Check(progress.calls > 0, "the progress callback is called");
        Check(!progress.bad, "progress runs 0..1000 of 1000");
        Check(KvGetProfilerOption(profiler, "Integrity (PCS) relative colorimetric", grade) == 0 &&
                  grade[0] != 0,
              "the grade is recorded");
        printf("grade: %s\n", grade);
    }

    /* The file is examined only if every check so far has passed, which also means that grade has
       been filled in. */
    if (!skip && failures == 0)
    {
        cmsHPROFILE h = cmsOpenProfileFromFile(argv[2], "r");
        Check(h != NULL, "lcms2 opens the profile");
        if (h != NULL)
        {
            char description[256] = "";
            double avg = 0.0, max = 0.0;
            Check(cmsGetColorSpace(h) == cmsSigCmykData, "a CMYK profile");
            Check(cmsGetDeviceClass(h) == cmsSigOutputClass, "an output profile");
            cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", description,
                                   sizeof(description));
            Check(strcmp(description, "Printer from C") == 0, "the description");
            Check(InfoHoldsGrade(h, grade), "'Info' holds the integrity grade");
            /* If the transform cannot be made, avg and max stay 0 and would pass the limits below,
               so this check is what records the failure. */
            Check(CompareWithChart(h, &chart, &avg, &max), "lcms2 transform");
            printf("profile vs chart (lcms2, absolute, dE76): avg %.2f max %.2f\n", avg, max);
            /* A print shop accepts a characterization within these on noise-free data. */
            Check(avg < 1.5 && max < 6.0, "the profile reproduces the chart");
            cmsCloseProfile(h);
        }
    }

    KvFreeFileSpecRef(file);
    KvFreeKvProfilerRef(profiler);
    free(chart.cmyk);
    free(chart.lab);
    /* A failure outranks a skip: 77 is returned only when no check has failed. */
    if (failures != 0) return 1;
    return skip ? 77 : 0;
}
