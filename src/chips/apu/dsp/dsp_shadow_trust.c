/* S-DSP shadow: envelope windows, their lagged correlation, calibration and
 * the trust logic. */
#include <math.h>
#include <stdio.h>

#include "chips/apu/dsp/dsp_shadow.h"

/* Each sample closes 0.75% of the gap to the rectified input, a time constant of about 133
   samples. */
#define FOLLOW_RATE 0.0075f
/* Counted in window entries of 64 samples each, so the longest lag spans 3,584 samples. */
#define MAX_LAG 56
#define SILENT_LEVEL 0.002
#define FLAT_VARIANCE 1e-10
#define FLAT_SERIES 1e-12

static void follow(float *f, float input)
{
    *f += FOLLOW_RATE * (fabsf(input) - *f);
}

static void channel_means(float (*entries)[2], int first, int count, double mean[2])
{
    mean[0] = mean[1] = 0.0;
    for (int k = 0; k < count; k++) {
        mean[0] += entries[first + k][0];
        mean[1] += entries[first + k][1];
    }
    mean[0] /= count;
    mean[1] /= count;
}

/* Pearson correlation of one channel between canonical entries from
 * MAX_LAG and shadow entries lag earlier; false when either is flat. */
static bool channel_correlation(const DspShadow *s, int channel, int lag, double *r)
{
    /* Starting at MAX_LAG keeps the shadow index from going below 0 (lag 56 starts at entry 0) and
       uses the same 968 canonical entries for every lag, so the results can be compared. */
    const int count = DSP_SHADOW_WINDOW - MAX_LAG;
    double mc = 0.0, ms = 0.0;
    for (int k = 0; k < count; k++) {
        mc += s->canon[MAX_LAG + k][channel];
        ms += s->shadow[MAX_LAG + k - lag][channel];
    }
    mc /= count;
    ms /= count;
    double cross = 0.0, cc = 0.0, ss = 0.0;
    for (int k = 0; k < count; k++) {
        double c = s->canon[MAX_LAG + k][channel] - mc;
        double h = s->shadow[MAX_LAG + k - lag][channel] - ms;
        cross += c * h;
        cc += c * c;
        ss += h * h;
    }
    /* A flat series would make the divisor below zero or close to it. */
    if (cc <= FLAT_SERIES || ss <= FLAT_SERIES)
        return false;
    *r = cross / sqrt(cc * ss);
    return true;
}

static float best_lagged_correlation(DspShadow *s)
{
    double mean[2];
    channel_means(s->canon, 0, DSP_SHADOW_WINDOW, mean);
    double variance = 0.0;
    for (int k = 0; k < DSP_SHADOW_WINDOW; k++)
        for (int c = 0; c < 2; c++)
            variance += (s->canon[k][c] - mean[c]) * (s->canon[k][c] - mean[c]);
    /* A steady canonical envelope has no shape to match, so it counts as full correlation and the
       level ratio alone decides the verdict. */
    if (variance <= FLAT_VARIANCE)
        return 1.0f;
    bool any = false;
    double best = 0.0;
    /* Only lags that pair a canonical entry with the same or an earlier shadow entry are tried, so
       a shadow running ahead can be matched but one running behind cannot. */
    for (int lag = 0; lag <= MAX_LAG; lag += 2) {
        double sum = 0.0, r = 0.0;
        int counted = 0;
        for (int c = 0; c < 2; c++)
            if (channel_correlation(s, c, lag, &r)) {
                sum += r;
                counted++;
            }
        /* A flat channel is left out of the average instead of pulling it down; a lag with both
           channels flat gives no value. */
        if (counted == 0)
            continue;
        double value = sum / counted;
        if (!any || value > best)
            best = value;
        any = true;
    }
    /* The canonical envelope does vary here, so finding no usable lag counts as no correlation. */
    return any ? (float)best : 0.0f;
}

/* Must be fed every sample. The two results are written only when it returns true, which is at
   most once in 64 x 1,024 samples. */
bool dsp_shadow_window(DspShadow *s, float canon_left, float canon_right, float shadow_left, float shadow_right,
                       float *correlation, float *level_ratio)
{
    follow(&s->follow[0], canon_left);
    follow(&s->follow[1], canon_right);
    follow(&s->follow[2], shadow_left);
    follow(&s->follow[3], shadow_right);
    if (++s->decimation < DSP_SHADOW_DECIMATION)
        return false;
    s->decimation = 0;
    s->canon[s->fill][0] = s->follow[0];
    s->canon[s->fill][1] = s->follow[1];
    s->shadow[s->fill][0] = s->follow[2];
    s->shadow[s->fill][1] = s->follow[3];
    if (++s->fill < DSP_SHADOW_WINDOW)
        return false;
    /* Reset before the silence test, so a quiet window is dropped whole and the next starts empty.
       The followers carry on across windows. */
    s->fill = 0;

    double canon_mean[2], shadow_mean[2];
    channel_means(s->canon, 0, DSP_SHADOW_WINDOW, canon_mean);
    channel_means(s->shadow, 0, DSP_SHADOW_WINDOW, shadow_mean);
    double level = (canon_mean[0] + canon_mean[1]) / 2.0;
    /* Also keeps the division below away from a zero level. */
    if (level < SILENT_LEVEL)
        return false;
    *level_ratio = (float)((shadow_mean[0] + shadow_mean[1]) / 2.0 / level);
    *correlation = best_lagged_correlation(s);
    return true;
}

static bool within(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

/* Takes a level ratio towards calibrating the gain; true when the window
 * was used for calibration. */
static bool calibrate(DspShadow *s, float r, float q)
{
    /* A ratio already near 1 needs no calibration and one outside 0.2-5 is not used. After six
       windows without agreement the gain stays as it is. */
    if (s->calibrated || r < 0.7f || within(q, 0.85f, 1.15f) || !within(q, 0.2f, 5.0f) ||
        s->calibration_count >= 6)
        return false;
    /* Holds the latest three ratios. Windows that do not qualify leave them in place, so the three
       need not be consecutive. */
    s->calibration[s->calibration_count % 3] = q;
    s->calibration_count++;
    if (s->calibration_count >= 3) {
        float mean = (s->calibration[0] + s->calibration[1] + s->calibration[2]) / 3.0f;
        bool agree = true;
        /* Each ratio must lie within 10% of the mean: 0.48, 0.50 and 0.52 agree on 0.50, which
           turns a gain of 1 into 2. */
        for (int i = 0; i < 3; i++)
            if (fabsf(s->calibration[i] - mean) > 0.1f * mean)
                agree = false;
        if (agree) {
            float gain = s->gain / mean;
            s->gain = gain < 0.25f ? 0.25f : gain > 4.0f ? 4.0f : gain;
            s->calibrated = 1;
            s->bad_windows = 0;
        }
    }
    /* The window is used up even when the ratios disagree, so the caller counts it as neither good
       nor bad. */
    return true;
}

static void degrade(DspShadow *s, float r, float q)
{
    /* Only stored here; dsp_shadow_filter prints and clears it. */
    snprintf(s->message, sizeof s->message,
             "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)", (double)r,
             (double)q);
    s->trusted = 0;
    s->good_windows = 0;
    s->bad_windows = 0;
    /* Each withdrawal makes trust harder to regain: 4 good windows become 8, then 16, where it
       stays. */
    uint32_t doubled = s->required_good * 2;
    s->required_good = doubled > 16 ? 16 : doubled < 1 ? 1 : doubled;
    s->degrade_count++;
}

int dsp_shadow_compare(DspShadow *s, float canon_left, float canon_right, float shadow_left, float shadow_right)
{
    float r = 0.0f, q = 0.0f;
    if (!dsp_shadow_window(s, canon_left, canon_right, shadow_left, shadow_right, &r, &q))
        return 0;
    s->last_correlation = r;
    s->last_level_ratio = q;
    if (calibrate(s, r, q))
        return 0;
    bool level_ok = within(q, 0.55f, 1.6f);
    bool good = r >= 0.5f && level_ok;
    /* Set only when the loudness fits but the shape does not; a window that fails on level clears
       it. */
    s->mismatch = !good && r < 0.5f && level_ok;
    if (!s->trusted) {
        if (good) {
            /* A bad window sets the count back to 0, so the good windows must come in a row. */
            if (++s->good_windows >= s->required_good) {
                s->trusted = 1;
                s->bad_windows = 0;
            }
        } else {
            s->good_windows = 0;
        }
    } else if (good) {
        /* A good window takes back one bad one instead of clearing them: bad, bad, good, bad, bad
           counts 1, 2, 1, 2, 3 and withdraws on the fifth. */
        if (s->bad_windows > 0)
            s->bad_windows--;
    } else if (++s->bad_windows >= 3) {
        degrade(s, r, q);
    }
    return good ? 1 : 2;
}
