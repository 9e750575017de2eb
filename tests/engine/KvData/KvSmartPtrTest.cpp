#include "KvData/KvSmartPtr.h"

#include <gtest/gtest.h>
#include <string>

#include "KvCore/KvError.h"
#include "KvCore/KvObject.h"
#include "KvData/KvArray.h"

namespace file_KvSmartPtrTest
{

namespace
{

// Counts destructions so that the tests see when the pointer frees its object.
class Counted : public KvObject
{
public:
    explicit Counted(int* destroyed) : fDestroyed(destroyed) {}
    ~Counted() override { ++*fDestroyed; }

private:
    int* fDestroyed;
};

// An object that claims to be released already, as a smart pointer to a dead object
// would see it; Delete must not be called on it.
class Dead : public KvObject
{
public:
    int RefCount() const override { return 0; }
    void Delete() override { ++deletes; }
    int deletes = 0;
};

std::string gTraced;
unsigned long gTracedCode = 0;
void CaptureTrace(const KvError& error)
{
    gTracedCode = error.GetErr();
    gTraced = error.what();
}

} // namespace

TEST(KvSmartPtrTest, SetAdoptAndShare)
{
    int destroyed = 0;
    Counted* object = new Counted(&destroyed);
    {
        KvSmartPtr<Counted> adopted;
        adopted.Set(object, true);
        EXPECT_EQ(object->RefCount(), 1);
        {
            KvSmartPtr<Counted> shared;
            shared.Set(object, false);
            EXPECT_EQ(object->RefCount(), 2);
            KvSmartPtr<Counted> copy(shared);
            EXPECT_EQ(object->RefCount(), 3);
            KvSmartPtr<KvObject> base(copy);
            EXPECT_EQ(object->RefCount(), 4);
            // Setting the pointer already held changes nothing.
            copy.Set(object, false);
            copy = object;
            copy = shared;
            EXPECT_EQ(object->RefCount(), 4);
        }
        EXPECT_EQ(object->RefCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(KvSmartPtrTest, ReplacingReleasesTheOldObject)
{
    int destroyed = 0;
    KvSmartPtr<Counted> p(new Counted(&destroyed), true);
    p.Set(new Counted(&destroyed), true);
    EXPECT_EQ(destroyed, 1);
    KvSmartPtr<Counted> q(new Counted(&destroyed), true);
    p = q;
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(p.Get(), q.Get());
    EXPECT_EQ(q->RefCount(), 2);
    p = nullptr;
    q = KvSmartPtr<Counted>();
    EXPECT_EQ(destroyed, 3);
}

TEST(KvSmartPtrTest, ArraysOfPointersShareAndRelease)
{
    int destroyed = 0;
    {
        KvArray<KvSmartPtr<Counted>> members;
        for (int i = 0; i < 3; ++i)
            members.AddBack(KvSmartPtr<Counted>(new Counted(&destroyed), true));
        Counted* first = members[0].Get();
        EXPECT_EQ(first->RefCount(), 1);
        KvArray<KvSmartPtr<Counted>> copy(members);
        EXPECT_EQ(first->RefCount(), 1); // the buffer is shared, not the elements copied
        copy.Remove(0);                  // the copy gets its own elements
        EXPECT_EQ(first->RefCount(), 1);
        EXPECT_EQ(copy[0]->RefCount(), 2);
        members.Clear();
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 3);
}

TEST(KvSmartPtrTest, NullDereferenceIsError20)
{
    KvSmartPtr<KvObject> p;
    EXPECT_FALSE(p);
    try
    {
        p->RefCount();
        FAIL() << "no error";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 20u);
    }
}

TEST(KvSmartPtrTest, DestructorReportsDeadObjectWithoutThrowing)
{
    static_assert(std::is_nothrow_destructible_v<KvSmartPtr<KvObject>>);
    Dead dead;
    KvError::TraceHook previous = KvError::GetTraceHook();
    KvError::SetTraceHook(CaptureTrace);
    gTracedCode = 0;
    {
        KvSmartPtr<Dead> p;
        p.Set(&dead, true); // NewRef then Delete: both only counted here
        dead.deletes = 0;
    }
    KvError::SetTraceHook(previous);
    EXPECT_EQ(dead.deletes, 0);
    EXPECT_EQ(gTracedCode, 20u);
    EXPECT_NE(gTraced.find("Error=20"), std::string::npos);
    EXPECT_EQ(KvGetLastError().GetErr(), 20u);
}

} // namespace file_KvSmartPtrTest
