#ifndef KV_INTERPOLATION_H
#define KV_INTERPOLATION_H

/// How a height between samples is worked out.
enum class Interpolation
{
    Nearest,    ///< the nearest sample
    Bilinear,   ///< the four samples around the point, weighted by their distances
    Cubic,      ///< cubic convolution over the sixteen around it (Keys, a = -0.5)
};

/// The four samples around a point weighted by their distances, `dy` of
/// the way down from the upper pair and `dx` across from the left one,
/// summed in this order (the order decides the last bit, and so the bytes
/// written).
template <class Sample>
double Bilinear(Sample UL, Sample UR, Sample LL, Sample LR, double dy, double dx)
{
    return UL * (1 - dy) * (1 - dx) + LL * dy * (1 - dx) + UR * (1 - dy) * dx + LR * dy * dx;
}

/// Keys' cubic convolution kernel (a = -0.5) at the four samples around a
/// point `t` (0 to 1) of the way from the second to the third: the weights
/// of the samples at -1, 0, 1 and 2.
inline void CubicWeights(double t, double w[4])
{
    constexpr double a = -0.5;
    const auto inner = [](double x) { return ((a + 2) * x - (a + 3)) * x * x + 1; };       // |x| <= 1
    const auto outer = [](double x) { return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a; };  // 1 < |x| < 2
    w[0] = outer(1 + t);
    w[1] = inner(t);
    w[2] = inner(1 - t);
    w[3] = outer(2 - t);
}

/// The height between the middle four of a 4 x 4 window of samples, `dy`
/// of the way down from its second row and `dx` across from its second
/// column: each row convolved across, then the rows down.
template <class Sample>
double CubicConvolution(const Sample (&window)[4][4], double dy, double dx)
{
    double wy[4], wx[4];
    CubicWeights(dy, wy);
    CubicWeights(dx, wx);
    double sum = 0;
    for (int r = 0; r < 4; ++r)
    {
        double row = 0;
        for (int k = 0; k < 4; ++k)
            row += wx[k] * window[r][k];
        sum += wy[r] * row;
    }
    return sum;
}

#endif
