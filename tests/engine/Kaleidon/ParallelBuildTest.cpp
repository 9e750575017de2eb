// Table builds on several cores: a device link, a printer profile, a link profile, the
// 8-bit link baked from it and the image matched through it come out byte for byte the
// same on one and on four threads, and a build cancelled while its table is sampled in
// parallel answers 56 and leaves the target file alone. The walk over a table's nodes
// that the printer profile's checks make visits the same nodes in the same order on
// any thread count, and the checks of a printer's ink limits (at the nodes and between
// them) find, name and report the same on any thread count.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../KvColor/ICC/KvLutProfileFixtures.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/KvColorTrafo.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoList.h"
#include "KvTools/KvProgress.h"
#include "QuillPrinterFixtures.h"
#include "TestSupport.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace file_ParallelBuildTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const std::string kRGB = TestData("icc/compatibleWithAdobeRGB1998.icc");

std::string TempPath(const std::string& name)
{
    return ProcessTempPath("parallel_" + name);
}

unsigned long Get32(const std::vector<unsigned char>& b, size_t at)
{
    return at + 4 <= b.size() ? (static_cast<unsigned long>(b[at]) << 24) | (b[at + 1] << 16) |
                                    (b[at + 2] << 8) | b[at + 3]
                              : 0;
}

// The profile without what differs from one run to the next by design: the header
// without its size, creation time and profile ID, then each tag's signature and data
// in the order of the tag table, without the calculator's 'Info' tag (it records the
// time the calculation took) and without tag offsets.
std::vector<unsigned char> Comparable(const std::vector<unsigned char>& b)
{
    if (b.size() < 132) return b;
    std::vector<unsigned char> r(b.begin(), b.begin() + 128);
    std::fill(r.begin(), r.begin() + 4, 0);
    std::fill(r.begin() + 24, r.begin() + 36, 0);
    std::fill(r.begin() + 84, r.begin() + 100, 0);
    const unsigned long count = Get32(b, 128);
    for (unsigned long i = 0; i < count && 144 + 12 * i <= b.size(); ++i)
    {
        const size_t entry = 132 + 12 * i;
        const unsigned long offset = Get32(b, entry + 4), size = Get32(b, entry + 8);
        if (Get32(b, entry) == KvSig("Info") || offset + size > b.size()) continue;
        r.insert(r.end(), b.begin() + entry, b.begin() + entry + 4);
        r.insert(r.end(), b.begin() + offset, b.begin() + offset + size);
    }
    return r;
}

std::vector<unsigned char> Bytes(KvICCProfile& profile)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const auto* p = static_cast<const unsigned char*>(buf->GetBuffer(&size));
    return Comparable(std::vector<unsigned char>(p, p + size));
}

// Offsets where two byte strings differ (the first ten), for the failure message.
std::string Differences(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    std::string text = "sizes " + std::to_string(a.size()) + " " + std::to_string(b.size()) + ":";
    int shown = 0;
    for (size_t i = 0; i < a.size() && i < b.size() && shown < 10; ++i)
        if (a[i] != b[i])
        {
            text += " " + std::to_string(i);
            ++shown;
        }
    return text;
}

std::vector<unsigned char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    return std::ifstream(path).good();
}

struct PrinterPair
{
    KvSmartPtr<KvICCProfile> src = manipfixtures::NewPrinter(kCMYK, 5, false);
    KvSmartPtr<KvICCProfile> dst = manipfixtures::NewPrinter(kCMYK, 5, true);
};

// The calculator's device link; a null link type or quality keeps its default (the link
// that keeps the source's separation through an inverse of the destination, smoothed).
std::vector<unsigned char> DeviceLink(PrinterPair& pair, int threads, const char* linkType,
                                      const char* quality, const char* grid)
{
    PinnedThreads pin(threads);
    QuillProfiler p;
    p.SetOption("ProfileType", "DeviceLink");
    p.SetOptionProfile("SrcProfile", pair.src.Get());
    p.SetOptionProfile("DstProfile", pair.dst.Get());
    p.SetOption("GridA2B0", grid);
    p.SetOption("Rendering", "1");
    if (linkType != nullptr) p.SetOption("DLType", linkType);
    if (quality != nullptr) p.SetOption("DLQuality", quality);
    p.CalcProfile(nullptr);
    return Bytes(*p.GetProfile());
}

std::vector<unsigned char> PrinterProfile(int threads, const printertest::Chart& chart)
{
    PinnedThreads pin(threads);
    QuillProfiler p;
    printertest::SetData(p, chart);
    p.SetOption("ProfileSize", "-1");
    p.CalcProfile(nullptr);
    return Bytes(*p.GetProfile());
}

// A CMYK printer profile as a file, removed with the scope.
struct PrinterFile
{
    std::string path = TempPath("printer.icc");
    PrinterFile()
    {
        KvSmartPtr<KvICCProfile> p = manipfixtures::NewPrinter(kCMYK, 5, false);
        p->WriteFile(KvFileSpec(path.c_str(), kFolderNone), 0, true, true);
    }
    ~PrinterFile() { std::remove(path.c_str()); }
};

// The RGB -> CMYK link profile written by the C interface (its answer in code).
std::vector<unsigned char> LinkProfile(const std::string& printer, const std::string& out,
                                       int threads, long& code, KvProgressCallBack progress,
                                       void* user)
{
    PinnedThreads pin(threads);
    KvFileSpec* src = KvName2FileSpec(KvNewFileSpecRef(), kRGB.c_str());
    KvFileSpec* dst = KvName2FileSpec(KvNewFileSpecRef(), printer.c_str());
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), out.c_str());
    code = KvLinkProfiles(file, src, dst, 17, 1, 0, progress, user);
    KvFreeFileSpecRef(src);
    KvFreeFileSpecRef(dst);
    KvFreeFileSpecRef(file);
    return FileBytes(out);
}

// An RGB image of more than one megapixel through the link profile at path, baked
// into an 8-bit link, on the given number of threads; the baked link's record in baked.
std::vector<unsigned char> MatchImage(const std::string& path, int threads,
                                      std::vector<unsigned char>& baked)
{
    PinnedThreads pin(threads);
    const long pixels = 1100 * 1000;
    std::vector<unsigned char> in(static_cast<size_t>(pixels) * 3);
    unsigned s = 12345;
    for (auto& v : in)
    {
        s = s * 1103515245u + 12345u;
        v = static_cast<unsigned char>(s >> 24);
    }
    std::vector<unsigned char> out(static_cast<size_t>(pixels) * 4);
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
    void* profile = KvNewICCProfileRef();
    void* trafo = nullptr;
    void* link = KvNewKvLink8Ref();
    EXPECT_EQ(KvReadProfile(profile, file), 0);
    EXPECT_EQ(KvGetICCProfileTrafo(&trafo, profile, 1, 0), 0);
    EXPECT_EQ(KvColorTrafo2Link8(link, trafo, 0), 0);
    long length = 0;
    EXPECT_EQ(KvSaveLink8ToMemory(link, nullptr, 0, &length), 0);
    baked.assign(static_cast<size_t>(length), 0);
    EXPECT_EQ(KvSaveLink8ToMemory(link, baked.data(), length, &length), 0);
    EXPECT_EQ(KvLink8Match(link, pixels, in.data(), out.data(), 0, 0, nullptr, nullptr), 0);
    KvFreeKvLink8Ref(link);
    KvFreeKvTrafoRef(trafo);
    KvFreeICCProfileRef(profile);
    KvFreeFileSpecRef(file);
    return out;
}

// A profile file read into a new profile handle of the C interface.
void* ReadHandle(const std::string& path)
{
    void* profile = KvNewICCProfileRef();
    KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), path.c_str());
    EXPECT_EQ(KvReadProfile(profile, file), 0) << path;
    KvFreeFileSpecRef(file);
    return profile;
}

// The calculator's default device link between two profile handles, through the C
// interface (its answer in code).
std::vector<unsigned char> LinkOfHandles(void* src, void* dst, long& code)
{
    void* profiler = KvNewKvProfilerRef();
    KvSetProfilerOption(profiler, "ProfileType", "DeviceLink");
    KvSetProfilerOption(profiler, "GridA2B0", "5");
    KvSetProfilerOption(profiler, "Rendering", "1");
    KvSetOptionProfile(profiler, "SrcProfile", src);
    KvSetOptionProfile(profiler, "DstProfile", dst);
    void* out = KvNewICCProfileRef();
    code = KvCalcProfile(profiler, out, nullptr, nullptr);
    std::vector<unsigned char> bytes = Bytes(*static_cast<KvICCProfile*>(out));
    KvFreeICCProfileRef(out);
    KvFreeKvProfilerRef(profiler);
    return bytes;
}

// The stop button: cancels at the first report.
unsigned long Cancel(long, long, void* user)
{
    ++*static_cast<int*>(user);
    return 56;
}
} // namespace

TEST(ParallelBuild, DeviceLinkChainRunsOnSeveralThreads)
{
    // The chain the calculator samples for a plain PCS link (colour exception, ink
    // limit, profile tables) is one the sampler may spread over the cores.
    PrinterPair pair;
    KvDeviceLinkTrafo link;
    link.SetSrcProfile(pair.src.Get(), nullptr, false);
    link.SetDstProfile(pair.dst.Get(), nullptr, false);
    link.SetLinkMode(kProfileLinkPCS);
    link.SetExceptions(0x0, 0, 0.01, 100.0, "");
    EXPECT_FALSE(link.IsThreadSafe()) << "not built yet: the first Transform builds";
    link.RebuildTrafo(nullptr);
    EXPECT_TRUE(link.IsThreadSafe());

    // So is the link through an inverse of the destination that keeps the source's
    // separation (the calculator's default mode), unsmoothed: one search per node.
    KvDeviceLinkTrafo inverse;
    inverse.SetSrcProfile(pair.src.Get(), nullptr, false);
    inverse.SetDstProfile(pair.dst.Get(), nullptr, false);
    inverse.SetLinkMode(kProfileLinkKeepSeparation);
    inverse.SetExceptions(0x0, 0, 0.01, 100.0, "");
    inverse.SetOptions(0, 0);
    inverse.RebuildTrafo(nullptr);
    inverse.Transform(KvVector(4, kCMYK, 10.0, 20.0, 30.0, 40.0));
    EXPECT_TRUE(inverse.IsThreadSafe());
}

TEST(ParallelBuild, DeviceLinkIsTheSameOnOneAndOnFourThreads)
{
    // The plain PCS link, and the default link through the destination's inverse (on a
    // 5-point grid): its smoothing refinement of the 625 nodes (the default quality) and
    // one search per node (quality 0); quality 0 on 9 points solves the 5-point grid
    // first and starts every other search from it.
    PrinterPair pair;
    struct Case
    {
        const char* linkType;
        const char* quality;
        int grid;
    };
    for (const Case c : {Case{"0", nullptr, 9}, Case{nullptr, nullptr, 5}, Case{nullptr, "4", 5},
                         Case{nullptr, "4", 9}})
    {
        SCOPED_TRACE(std::string(c.linkType ? c.linkType : "default") + " / " +
                     (c.quality ? c.quality : "default"));
        const std::string grid = std::to_string(c.grid);
        const std::vector<unsigned char> one =
            DeviceLink(pair, 1, c.linkType, c.quality, grid.c_str());
        const std::vector<unsigned char> four =
            DeviceLink(pair, 4, c.linkType, c.quality, grid.c_str());
        ASSERT_GT(one.size(), 4u * c.grid * c.grid * c.grid * c.grid * 2);
        EXPECT_TRUE(one == four) << Differences(one, four);
    }
}

TEST(ParallelBuild, PrinterProfileIsTheSameOnOneAndOnFourThreads)
{
    // RGB, and CMYK (whose tables from PCS search through the separation on the cores),
    // the CMYK profile also on two, three, six and eight threads (helpers woken in trees
    // of other shapes; the fit's passes over a chart's corners and edges cut among them).
    for (const printertest::Chart& chart : {printertest::RGBGrid(3), printertest::CMYKGrid(3)})
    {
        const std::vector<unsigned char> one = PrinterProfile(1, chart);
        ASSERT_GT(one.size(), 1000u);
        const bool cmyk = chart.dcs.Height() == 4;
        for (int threads : {4, 2, 3, 6, 8})
        {
            if (threads != 4 && !cmyk) continue;
            SCOPED_TRACE(threads);
            const std::vector<unsigned char> other = PrinterProfile(threads, chart);
            EXPECT_TRUE(one == other) << Differences(one, other);
        }
    }
}

// The fit check of a printer profile reads the chart's colours through the saved table,
// as the engine reads it and as a standard reader interpolates its grid; both readings
// go over the chart's columns on the cores and give the same figure on every count.
TEST(ParallelBuild, PrinterFitFigureIsTheSameOnAnyThreadCount)
{
    const printertest::Chart chart = printertest::CMYKGrid(3);
    QuillProfiler p;
    printertest::SetData(p, chart);
    p.SetOption("ProfileSize", "-1");
    {
        PinnedThreads pin(1);
        p.CalcProfile(nullptr);
    }
    KvMatrix lab = KvCIEConversionMatrix('Lab ', chart.pcs);
    lab.SetType('Lab ');
    double one = 0.0;
    {
        PinnedThreads pin(1);
        one = QuillFitFigure(*p.GetProfile(), chart.dcs, lab);
    }
    EXPECT_GT(one, 0.0);
    EXPECT_LT(one, 10.0);
    for (int threads : {3, 6})
    {
        PinnedThreads pin(threads);
        EXPECT_EQ(QuillFitFigure(*p.GetProfile(), chart.dcs, lab), one) << threads << " threads";
    }
}

TEST(ParallelBuild, LinkProfileAndImageAreTheSameOnOneAndOnFourThreads)
{
    PrinterFile printer;
    // One path for both (the description tag holds the file name).
    const std::string out = TempPath("link.icc");
    long code1 = -1, code4 = -1;
    const std::vector<unsigned char> one =
        Comparable(LinkProfile(printer.path, out, 1, code1, nullptr, nullptr));
    std::vector<unsigned char> baked1, baked4;
    const std::vector<unsigned char> image1 = MatchImage(out, 1, baked1);
    const std::vector<unsigned char> four =
        Comparable(LinkProfile(printer.path, out, 4, code4, nullptr, nullptr));
    const std::vector<unsigned char> image4 = MatchImage(out, 4, baked4);
    ASSERT_EQ(code1, 0);
    ASSERT_EQ(code4, 0);
    ASSERT_GT(one.size(), 17u * 17 * 17 * 4 * 2);
    EXPECT_TRUE(one == four) << Differences(one, four);
    EXPECT_TRUE(image1 == image4) << Differences(image1, image4);
    // The 8-bit link baked from the profile: its grid is sampled on the cores too.
    ASSERT_GT(baked1.size(), 17u * 17 * 17 * 4 * 2);
    EXPECT_TRUE(baked1 == baked4) << Differences(baked1, baked4);
    std::remove(out.c_str());
}

TEST(ParallelBuild, CancelledParallelBuildAnswers56AndWritesNothing)
{
    PrinterFile printer;
    const std::string fresh = TempPath("cancelled.icc");
    const std::string kept = TempPath("kept.icc");
    std::remove(fresh.c_str());
    {
        std::ofstream old(kept, std::ios::binary);
        old << "the profile saved before";
    }
    const std::vector<unsigned char> before = FileBytes(kept);
    for (const std::string& path : {fresh, kept})
    {
        int reports = 0;
        long code = 0;
        LinkProfile(printer.path, path, 4, code, Cancel, &reports);
        EXPECT_EQ(code, 56) << path;
        EXPECT_GT(reports, 0);
    }
    EXPECT_FALSE(Exists(fresh));
    EXPECT_TRUE(FileBytes(kept) == before);
    std::remove(kept.c_str());
}

// Jobs on several threads given the same two profile handles (read from files, so their
// tag data arrive in file order) each get the link built alone from handles of their own.
TEST(ParallelBuild, JobsSharingTheirProfilesGetTheLinkBuiltAlone)
{
    const std::string srcPath = TempPath("shared_src.icc"), dstPath = TempPath("shared_dst.icc");
    manipfixtures::NewPrinter(kCMYK, 5, false)
        ->WriteFile(KvFileSpec(srcPath.c_str(), kFolderNone), 0, true, true);
    manipfixtures::NewPrinter(kCMYK, 5, true)
        ->WriteFile(KvFileSpec(dstPath.c_str(), kFolderNone), 0, true, true);

    long aloneCode = -1;
    void* src = ReadHandle(srcPath);
    void* dst = ReadHandle(dstPath);
    const std::vector<unsigned char> alone = LinkOfHandles(src, dst, aloneCode);
    KvFreeICCProfileRef(src);
    KvFreeICCProfileRef(dst);
    ASSERT_EQ(aloneCode, 0);
    ASSERT_GT(alone.size(), 4u * 625 * 2);

    src = ReadHandle(srcPath);
    dst = ReadHandle(dstPath);
    constexpr int kJobs = 4;
    std::vector<long> codes(kJobs, -1);
    std::vector<std::vector<unsigned char>> links(kJobs);
    std::vector<std::thread> jobs;
    for (int j = 0; j < kJobs; ++j)
        jobs.emplace_back([&, j] { links[j] = LinkOfHandles(src, dst, codes[j]); });
    for (std::thread& t : jobs)
        t.join();
    for (int j = 0; j < kJobs; ++j)
    {
        EXPECT_EQ(codes[j], 0) << "job " << j;
        EXPECT_TRUE(links[j] == alone) << "job " << j << " " << Differences(links[j], alone);
    }
    KvFreeICCProfileRef(src);
    KvFreeICCProfileRef(dst);
    std::remove(srcPath.c_str());
    std::remove(dstPath.c_str());
}

TEST(ParallelBuild, TableNodeWalkVisitsEveryNodeInOrderOnAnyThreadCount)
{
    // 9^4 nodes: the walk transforms them in more than one block.
    const int g = 9;
    KvSmartPtr<KvICCProfile> printer = manipfixtures::NewPrinter(kCMYK, g, false);
    KvSmartPtr<KvTrafoList> chain(printer->NewLutTrafo('A2B0'), true);
    auto walk = [&](int threads)
    {
        PinnedThreads pin(threads);
        std::vector<std::vector<double>> seen;
        QuillVisitTableNodes(*printer, 'A2B0',
                             [&](const KvVector& in, const KvVector& out)
                             {
                                 std::vector<double> v;
                                 for (int i = 0; i < in.GetDim(); ++i)
                                     v.push_back(in[i]);
                                 for (int i = 0; i < out.GetDim(); ++i)
                                     v.push_back(out[i]);
                                 seen.push_back(v);
                             });
        return seen;
    };
    const std::vector<std::vector<double>> one = walk(1);
    ASSERT_EQ(one.size(), size_t(g * g * g * g));
    // The first input slowest; every output is the table's own for that input, also
    // across the ends of the blocks.
    for (long k : {0L, 1L, 9L, 4095L, 4096L, 4097L, 6560L})
    {
        SCOPED_TRACE(k);
        const std::vector<double>& v = one[size_t(k)];
        ASSERT_EQ(v.size(), 7u);
        KvVector in(4, kCMYK);
        long rest = k;
        for (int i = 3; i >= 0; --i, rest /= g)
        {
            EXPECT_NEAR(v[size_t(i)], 100.0 * double(rest % g) / (g - 1), 1e-9);
            in[i] = v[size_t(i)];
        }
        const KvVector out = chain->Transform(in);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(v[size_t(4 + c)], out[c]);
    }
    EXPECT_TRUE(walk(4) == one);

    // Every input is the node's own colour exactly as KvColorTrafo::Norm2Any makes it
    // from the node's position, also on a table from Lab (channels that do not start at
    // 0) and on several threads.
    for (icTagSignature sig : {icTagSignature('A2B0'), icTagSignature('B2A0')})
    {
        SCOPED_TRACE(sig == 'A2B0' ? "A2B0" : "B2A0");
        KvSmartPtr<KvTrafoList> table(printer->NewLutTrafo(sig), true);
        const unsigned long type = table->GetSrcType();
        const int n = table->GetSrcDim();
        const int points = printer->GetTagGridSize(sig);
        long nodes = 1;
        for (int i = 0; i < n; ++i)
            nodes *= points;
        for (int threads : {1, 3})
        {
            PinnedThreads pin(threads);
            long k = 0;
            long wrong = 0;
            QuillVisitTableNodes(*printer, sig,
                                 [&](const KvVector& in, const KvVector&)
                                 {
                                     KvVector norm(n, type);
                                     long rest = k++;
                                     for (int i = n - 1; i >= 0; --i, rest /= points)
                                         norm[i] = double(rest % points) / (points - 1);
                                     const KvVector want = KvColorTrafo::Norm2Any(norm, type);
                                     bool same = in.GetDim() == want.GetDim() &&
                                                 in.GetType() == want.GetType();
                                     for (int i = 0; same && i < n; ++i)
                                         same = in[i] == want[i];
                                     if (!same) ++wrong;
                                 });
            EXPECT_EQ(k, nodes) << threads << " threads";
            EXPECT_EQ(wrong, 0) << threads << " threads";
        }
    }

    // A visit that throws ends the walk at that node, in the second block too.
    for (int threads : {1, 4})
    {
        PinnedThreads pin(threads);
        long visits = 0;
        EXPECT_THROW(QuillVisitTableNodes(*printer, 'A2B0',
                                          [&](const KvVector&, const KvVector&)
                                          {
                                              if (++visits == 5000)
                                                  throw KvError(2, "stop", __FILE__, __LINE__);
                                          }),
                     KvError);
        EXPECT_EQ(visits, 5000) << threads << " threads";
    }
}

namespace
{
// A printer whose only table is a PCS-to-device 'B2A0' of 21 points per channel (9,261
// nodes, 8,000 cells: several slices of a walk on the cores), its magenta curve bending
// (5 % within the first 1.5 % of the entries, then flat up to the middle): every node is
// cyan 0, magenta 0.5 (5 %), yellow 60, black 40 (105 %), but for the special nodes of
// cyan 50, magenta 0 (150 %). A cell with a special corner reads up to about 153.4 %
// between its nodes (the existing search's worst of that cell shape).
KvICCProfile SpecialNodesPrinter(const std::vector<long>& special)
{
    KvICCProfile printer;
    printer.Header().deviceClass = 'prtr';
    printer.Header().colorSpace = 'CMYK';
    printer.Header().pcs = 'Lab ';
    auto* tag = new KvICCLutTag('mft2', 'B2A0');
    tag->NewLut16Data(3, 4, 256, 256, 21);
    tag->InitLut('Lab ', 'CMYK');
    for (int e = 0; e < 256; ++e)
    {
        const double x = e / 255.0;
        KvVector v(4, 'nm\0\0');
        v[0] = x, v[2] = x, v[3] = x;
        v[1] = 0.05 * std::min(1.0, x / 0.015) + 0.95 * std::max(0.0, x - 0.5) / 0.5;
        tag->SetOutVector(e, v, 'Lab ', 'CMYK');
    }
    for (long node = 0; node < 21L * 21 * 21; ++node)
    {
        const bool odd = std::find(special.begin(), special.end(), node) != special.end();
        KvVector v(4, 'nm\0\0');
        v[0] = odd ? 0.5 : 0.0;
        v[1] = odd ? 0.0 : 0.5;
        v[2] = 0.6, v[3] = 0.4;
        tag->SetLutVector(node, v);
    }
    // The paper prints no ink, as a printer's tables promise.
    tag->SetLutVector(KvICCProfilePrtr::WhiteNodeIndex(21), KvVector(4, 'nm\0\0'));
    printer.AddTag(tag, true);
    return printer;
}

// A walk progress's reports counted; the report numbered stopAt (from 0) stops the walk.
struct CountedReports : KvProgressEx
{
    long reports = 0;
    long stopAt = -1;
    void DoProgress(double fraction) override
    {
        progress = fraction;
        if (reports++ == stopAt) throw KvError(56, "stopped", "test", 1);
    }
};

// What a check of the printer's ink limits answered on a thread count: the error's code
// and text (0 and empty: none), the reports made and the errors traced.
struct InkCheck
{
    unsigned long code = 0;
    std::string text;
    long reports = 0;
    int traced = 0;
    bool operator==(const InkCheck&) const = default;
};

int gTraced = 0;

InkCheck CheckInks(const KvICCProfile& printer, double total, int threads, long stopAt = -1)
{
    PinnedThreads pin(threads);
    InkCheck answer;
    CountedReports counted;
    counted.stopAt = stopAt;
    gTraced = 0;
    const KvError::TraceHook before = KvError::GetTraceHook();
    KvError::SetTraceHook([](const KvError&) { ++gTraced; });
    try
    {
        const QuillWalkProgress walk(&counted);
        QuillCheckPrinterPromise(printer, total);
    }
    catch (const KvError& e)
    {
        answer.code = e.GetErr();
        answer.text = e.what();
    }
    KvError::SetTraceHook(before);
    answer.reports = counted.reports;
    answer.traced = gTraced;
    return answer;
}
} // namespace

// The ink checks of a printer's table walk its nodes and cells on the cores: on every
// thread count the first node (in the walk's order) above the total is named, or the first
// cell whose mixes rise above it, after as many reports as a walk node by node and cell by
// cell makes (one every 4,096 nodes, a cell and each region of a cell's search counted);
// one error is traced, none when the check only asks whether the table keeps its total;
// a stop at a report ends the walk there.
TEST(ParallelBuild, PrinterInkChecksAreTheSameOnAnyThreadCount)
{
    // Special nodes on the grid's edges, each a corner of few cells (a search is slow
    // under the sanitizers): 8,820 = (20, 0, 0) (slice 8 of 1,024 nodes), 5,292 =
    // (12, 0, 0) (slice 5) and 9,260 = (20, 20, 20). The first in order is 5,292; the first
    // cell in order with it as a corner is the cell of node (11, 0, 0) = 4,851.
    const KvICCProfile printer = SpecialNodesPrinter({8820, 5292, 9260});
    const struct
    {
        const char* what;
        double total;
        const char* said; // empty: the table keeps the total
    } cases[] = {
        {"at a node", 140.0, "at node 5292, a total of 150.0"},
        {"between nodes", 150.0, "between its nodes (the cell of node 4851), its limit 150.000"},
        {"kept", 153.6, ""},
        {"kept without a search", 400.0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const InkCheck one = CheckInks(printer, c.total, 1);
        if (*c.said == 0)
            EXPECT_EQ(one.code, 0u) << one.text;
        else
        {
            EXPECT_EQ(one.code, 2u);
            EXPECT_NE(one.text.find(c.said), std::string::npos) << one.text;
            EXPECT_EQ(one.traced, 1);
        }
        EXPECT_GT(one.reports, 0);
        for (int threads : {2, 3, 6, 8})
            EXPECT_TRUE(CheckInks(printer, c.total, threads) == one) << threads << " threads";
    }
    // One report every 4,096 nodes and cells walked, counted on from the nodes to the
    // cells: at a node, the nodes up to the first above the total; where no cell is
    // searched, every node and cell.
    EXPECT_EQ(CheckInks(printer, 140.0, 3).reports, 5293 / 4096);
    EXPECT_EQ(CheckInks(printer, 400.0, 3).reports, (9261 + 8000) / 4096);

    // Asking whether the table keeps the total makes no error on any thread count.
    for (int threads : {1, 3, 8})
    {
        PinnedThreads pin(threads);
        gTraced = 0;
        const KvError::TraceHook before = KvError::GetTraceHook();
        KvError::SetTraceHook([](const KvError&) { ++gTraced; });
        EXPECT_FALSE(QuillTableKeepsTotalBetweenNodes(printer, 'B2A0', 150.0)) << threads;
        EXPECT_TRUE(QuillTableKeepsTotalBetweenNodes(printer, 'B2A0', 153.6)) << threads;
        KvError::SetTraceHook(before);
        EXPECT_EQ(gTraced, 0) << threads << " threads";
    }

    // A stop at a report during the cells' walk (the nodes make two reports, 9,261
    // nodes, and the cells at least two more) ends the check with the stop, wherever the
    // cells were judged.
    const InkCheck stopped = CheckInks(printer, 153.6, 1, 3);
    EXPECT_EQ(stopped.code, 56u);
    EXPECT_EQ(stopped.reports, 4);
    for (int threads : {2, 6})
        EXPECT_TRUE(CheckInks(printer, 153.6, threads, 3) == stopped) << threads << " threads";
}

} // namespace file_ParallelBuildTest
