// Which colours of a set act as the process primaries, and which of three primaries lies
// opposite a colour's hue.
#pragma once

class KvMatrix;
class KvVector;

// Picks columns of a 'Lab ' matrix as cyan, magenta, yellow and black (-1 where none).
// Cyan, magenta and yellow are the columns nearest to (60, -80, -80), (60, 80, 20) and
// (80, -30, 80), each taken only when its chroma is above 15. Black is the column
// nearest to (10, 0, 0), rejected when it is colourful (chroma at least 15 and at least
// 0.2 of the three chromas' sum) and not dark (L* at least 10). A column serves one
// role only: magenta, yellow and black give way to the roles before them in that order.
// An empty matrix leaves the four untouched.
void GetPrimaries(const KvMatrix& lab, int& cyan, int& magenta, int& yellow, int& black);

// Whether the first four columns of a 'Lab ' matrix of solids show cyan, magenta, yellow
// and black, in any order, and on which of them. One column is near-neutral (a chroma of
// at most 15) and darker (lower L*) than the other three: the black. The other three each
// have a chroma above 15 and a hue nearer to the hue of one aim of GetPrimaries than to
// the other two (cyan 225.0, magenta 14.0, yellow 110.6 degrees), each another aim's.
// Fewer than four columns show no inks; false leaves the four untouched.
bool FirstFourInks(const KvMatrix& lab, int& cyan, int& magenta, int& yellow, int& black);

// Whether the first four columns show the inks (FirstFourInks) in the order cyan,
// magenta, yellow, black.
bool IsProcessOrder(const KvMatrix& lab);

// The columns that hold the inks cyan, magenta, yellow and black of an ink device, from
// the 'Lab ' colours of its solids in channel order: the first four, in whatever order,
// where they show the four inks (FirstFourInks), so that a spot ink nearer to an aim
// than the process ink (an aqua by cyan, a rubine by magenta, a spot darker than the
// black) does not take the process ink's place; otherwise GetPrimaries.
void GetInkPrimaries(const KvMatrix& lab, int& cyan, int& magenta, int& yellow, int& black);

// 0, 1 or 2: the aim of GetPrimaries (cyan, magenta, yellow) whose hue lies nearer to the
// hue of column col of a 'Lab ' matrix than the other two, for a column of a chroma above
// 15 (as FirstFourInks takes a chromatic ink); -1 otherwise.
int GetInkHueSector(const KvMatrix& lab, int col);

// 0, 1 or 2: the primary that lies opposite colour in the a*b* plane. Every colour is
// taken as 'Lab ' (any type is converted), lightness is dropped and the mean of the three
// primaries is the origin. The colour is written as a combination of each pair of
// primaries; the pair whose smaller coefficient is largest spans the sector holding the
// colour, and the primary outside it is the answer (the lower index on a tie).
int GetContraryPrimary(const KvVector& primary0, const KvVector& primary1, const KvVector& primary2,
                       const KvVector& colour);

