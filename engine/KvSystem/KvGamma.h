#pragma once

class KvTrafo;
class KvVector;

// A video-card gamma table: for each display channel (red, green, blue) the 16-bit
// output level the graphics card sends for each input level. The table and its
// external record (the 'vcgt' form, big-endian) need no platform; reading and loading
// a display's table goes through the display services of KvMonitorMgr. Without a
// display Get and Set raise error 7 (no display of the monitor index); a display whose
// card has no readable or loadable table gives error 40 (VideocardHasNoGammaTable).
class KvGamma
{
public:
    // A new table (monitor index 0, the identity: entry i of every channel is
    // i * 257 of 256 entries); the caller owns it and ends it with Delete.
    static KvGamma* New();

    virtual void Delete();
    virtual bool Supported() const = 0;
    virtual int GetMonitorIndex() const { return fMonitorIndex; }
    virtual void SetMonitorIndex(int index) { fMonitorIndex = index; }
    // Reads the display's current table / loads the table into the display.
    virtual void Get() = 0;
    virtual void Set() = 0;
    virtual int ValueCount() const = 0;
    // 0 for a channel outside 0..2 or an index outside 0..ValueCount()-1.
    virtual unsigned short GetValue(int channel, int index) const = 0;
    // Error 7 (IndexError) for a channel or index outside the table.
    virtual void SetValue(int channel, int index, unsigned short value) = 0;
    virtual void MakePermanent() {}
    // The table as external record (big-endian) and its length; valid until the next
    // GetData or SetData call or the object's end.
    virtual const void* GetData(long& length) = 0;
    // Takes an external record (big-endian), table or formula, into the table. A
    // record shorter than 16 bytes, of unknown kind, or that does not hold what its
    // header claims is error 19 (FormatErr); the table then stays as it was.
    virtual void SetData(const void* data, long length) = 0;
    // The same for a record in host order (the platform's in-memory form).
    virtual void SetNativeData(const void* data, long length) = 0;

    // Colours on the 0..255 scale: entry i of channel j is
    // white[j] * b + black[j] * (1 - b) with b = (i / (N-1))^gamma[j]. Validates.
    void Fill(const KvVector& black, const KvVector& white, const KvVector& gamma);
    // Entry i of channel j is channel j of the transform of the 'RGB ' grey
    // i / (N-1) * 255 (the grey itself without a transform). Validates.
    void Fill(KvTrafo* trafo);
    // Error 29 (InvalidGammaTable) when the channel sum rises by less than 1000 from
    // the first to the last entry; the values stay as written.
    void Validate();
    // The channel's values on 0..1.
    void GetCurve(int channel, KvVector& values) const;

protected:
    KvGamma() = default;
    virtual ~KvGamma() = default;
    KvGamma(const KvGamma&) = delete;
    KvGamma& operator=(const KvGamma&) = delete;

private:
    int fMonitorIndex = 0;
};
