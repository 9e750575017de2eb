// Profile concatenation: a sequence of ICC profiles, each with its rendering intent,
// appended to one transform chain. Each profile's tag transform is taken in the
// direction the chain needs (device to PCS or back), with a colour-type adapter where
// the types at a seam differ, the media-white scaling between two profiles joined
// absolutely (rendering code 19) and a second pass through a device profile where the
// chain must go on from that device's values. The chain is not baked into a link.
#pragma once

using icRenderingIntent = int;

class KvFileSpec;
class KvICCProfile;
class KvTrafoList;

class KvICCConcatenation
{
public:
    // Most profile files CatICCFileList reads.
    enum
    {
        kMaxFiles = 10
    };

    // Appends one profile's transform, device to PCS when forward (or for a device link
    // or an abstract profile), else PCS to device, unless the chain's end type asks for
    // the other direction; answers the direction for the next profile. Both list and
    // profile null: forward, nothing happens; one of them null: error 3. A profile that
    // fits neither end of the chain: error 10.
    static bool CatProfile(KvTrafoList* list, KvICCProfile* profile, icRenderingIntent intent,
                           bool forward);
    // Appends count profiles (null entries skipped) with their intents (null: all 0; 20:
    // the entry's header intent). endInPCS 1: a chain that its last profile left in
    // device values goes back to the PCS.
    static void CatProfileList(KvTrafoList* list, int count, KvICCProfile** profiles,
                               icRenderingIntent* intents, int endInPCS);
    // Reads the profiles of the files (a null file gives a null entry) through the
    // profile reader and appends them as CatProfileList does. More than kMaxFiles:
    // error 6 before any file is read.
    static void CatICCFileList(KvTrafoList* list, int count, KvFileSpec** fileSpecs,
                               icRenderingIntent* intents, int endInPCS);
};
