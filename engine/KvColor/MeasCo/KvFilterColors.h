// Removes patches from a chart's device matrix and, column for column, from its measured
// matrix: by the range of one channel or by the property bits of the device colour.
#pragma once

class KvMatrix;

// Works on the caller's matrices in place (they may be one and the same matrix). A
// removed device column d takes measured column d with it when the measured matrix is
// another matrix that has that column.
class KvFilterColors
{
public:
    KvFilterColors(KvMatrix& device, KvMatrix& measured) : fDevice(device), fMeasured(measured) {}

    // Removes the patches whose value in channel lies below low or above high; a channel
    // outside the device matrix changes nothing.
    void FilterChannel(int channel, double low, double high);
    // Removes the patches whose property bits (GetColorProperties) share no bit with a
    // non-zero required mask or share a bit with a non-zero excluded mask.
    void FilterProperties(long required, long excluded, double tolerance);

private:
    template <class Drop> void RemovePatches(Drop drop);

    KvMatrix& fDevice;
    KvMatrix& fMeasured;
};
