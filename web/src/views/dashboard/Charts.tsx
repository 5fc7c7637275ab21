// The dashboard's two charts: memories a day and memories by type.
import { Bar, BarChart, Cell, Pie, PieChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import type { DashboardStats } from '../../lib/types';
import { tooltipTitle, weekdayLabel } from './activity';
import { dashboardType, sliceColor } from './dashboard-styles';
import { texts } from './texts';

const axisTick = { fontSize: 11, fill: 'hsl(var(--muted-foreground))' };
const tooltipStyle = {
  background: 'hsl(var(--popover))',
  border: '1px solid hsl(var(--border))',
  borderRadius: 8,
  color: 'hsl(var(--popover-foreground))',
  fontSize: 12,
};

export function ActivityChart({ days }: { days: DashboardStats['daily_activity'] }) {
  return (
    <div data-testid="activity-chart" className="h-[200px] w-full">
      <ResponsiveContainer width="100%" height={200}>
        <BarChart data={days} barCategoryGap="25%">
          <XAxis dataKey="date" tickFormatter={weekdayLabel} axisLine={false} tickLine={false} tick={axisTick} />
          <YAxis allowDecimals={false} width={24} axisLine={false} tickLine={false} tick={axisTick} />
          <Tooltip labelFormatter={(label) => tooltipTitle(String(label))} contentStyle={tooltipStyle} cursor={{ fill: 'hsl(var(--muted))' }} />
          <Bar dataKey="count" name={texts.seriesName} fill="hsl(var(--primary))" radius={[6, 6, 0, 0]} isAnimationActive={false} />
        </BarChart>
      </ResponsiveContainer>
    </div>
  );
}

export function TypeChart({ counts }: { counts: DashboardStats['type_counts'] }) {
  const slices = counts.map(({ record_type, count }) => ({ name: dashboardType(record_type).label, value: count }));
  return (
    <div className="flex flex-col gap-3">
      <div data-testid="type-chart" className="h-[160px] w-full">
        <ResponsiveContainer width="100%" height={160}>
          <PieChart>
            <Pie data={slices} dataKey="value" nameKey="name" innerRadius={40} outerRadius={70} paddingAngle={2} stroke="none" isAnimationActive={false}>
              {slices.map((slice, position) => (
                <Cell key={`${slice.name}-${position}`} fill={sliceColor(position)} />
              ))}
            </Pie>
            <Tooltip contentStyle={tooltipStyle} />
          </PieChart>
        </ResponsiveContainer>
      </div>
      <ul className="flex flex-wrap gap-x-3 gap-y-1 text-xs text-muted-foreground">
        {slices.map((slice, position) => (
          <li key={`${slice.name}-${position}`} className="flex min-w-0 items-center gap-1.5">
            <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: sliceColor(position) }} />
            <span className="truncate">{slice.name}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
